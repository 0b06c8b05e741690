#include "tests/integration/db/scratch_database.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include <stdexcept>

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

int runCreateDb(const QStringList& args, QString* output) {
    useOwnLockFolderIfNeeded();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(ORNIS_SOURCE_DIR "/scripts/create-db.sh")} + args);
    p.waitForFinished(-1);
    if (output) *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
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
