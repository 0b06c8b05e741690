#include "tests/integration/db/scratch_database.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace dbtest {

db::ConnectParams ScratchDatabase::params() const {
    db::ConnectParams p;
    p.file = file;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

void useOwnLockFolderIfNeeded() {
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) return;
    const QFileInfo shared(QStringLiteral("/tmp/firebird"));
    if (!shared.exists() || access("/tmp/firebird", W_OK | X_OK) == 0) return;
    static QTemporaryDir own;  // lives as long as the process, as the engine's locks do
    qputenv("FIREBIRD_LOCK", own.path().toLocal8Bit());
}

// Started with posix_spawn rather than QProcess: QProcess starts its child with a raw
// vfork-style clone that shares this thread's memory while the child runs intercepted calls,
// which leaves ThreadSanitizer blind to every later lock and wait of the calling thread (each
// later hand-off from the test thread is then reported as a race). posix_spawn's child runs
// only inside the C library.
int runCreateDb(const QStringList& args, QString* output) {
    return runScript(QStringLiteral("create-db.sh"), args, output);
}

int runScript(const QString& script, const QStringList& args, QString* output) {
    useOwnLockFolderIfNeeded();
    std::vector<std::string> words{"bash", ORNIS_SOURCE_DIR "/scripts/" + script.toStdString()};
    for (const QString& a : args) words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    QByteArray out;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0)
            out.append(chunk, n);
        else if (errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    if (output) *output = QString::fromUtf8(out);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<ScratchDatabase> makeScratchDatabase(bool withDemo) {
    auto db = std::make_unique<ScratchDatabase>();
    if (!db->dir.isValid()) throw std::runtime_error("no temporary folder");
    db->file = db->dir.filePath(QStringLiteral("park.fdb"));
    QStringList args;
    if (!withDemo) args << QStringLiteral("--schema-only");
    args << db->file;
    QString out;
    if (runCreateDb(args, &out) != 0) throw std::runtime_error("create-db.sh failed: " + out.toStdString());
    return db;
}

}  // namespace dbtest
