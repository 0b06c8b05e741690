// Backups of a database on a Firebird server (started by run_with_server.sh with the demo data):
// made while documents are written through the server, proven, and put back by restore.sh.

#include "park/backup_keeper.h"
#include "park/document_writer.h"
#include "platform/db/backup_service.h"
#include "tests/integration/backup/backup_drill.h"
#include "tests/integration/db/scratch_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace backups = park::backups;
namespace docs = park::documents;

namespace {

int64_t documents(db::Connection& c) {
    return c.query(R"(select count(*) as n from "pvlhseis")").rows.at(0).toInt("n");
}

class ServerBackups : public ::testing::Test {
  protected:
    void SetUp() override {
        if (file.isEmpty()) GTEST_SKIP() << "run through run_with_server.sh --demo";
        ASSERT_TRUE(folder.isValid());
    }
    db::ConnectParams params() const {
        db::ConnectParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = port;
        p.file = file;
        p.password = password;
        return p;
    }
    QStringList kept() const {
        return QDir(folder.path()).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
    }
    const QString file = qEnvironmentVariable("ORNIS_FB_SERVER_FILE");
    const int port = qEnvironmentVariableIntValue("ORNIS_FB_SERVER_PORT");
    const QString password = qEnvironmentVariable("ORNIS_FB_SERVER_PASSWORD");
    QTemporaryDir folder;
};

// Pages write entries through the server the whole time the backup runs: every write succeeds,
// the backup streamed from the server proves, and its copy holds one moment: the entry numbers
// it holds are 1..n of those written, without gap or repeat.
TEST_F(ServerBackups, BackupThroughTheServerWhileDocumentsAreWrittenProves) {
    const backup_drill::Run run = backup_drill::backup_while_writing(params(), folder.path(), "SV");
    ASSERT_TRUE(run.outcome.proven) << run.outcome.failure.toStdString();
    EXPECT_EQ(0, run.failed);
    EXPECT_GT(run.written, run.written_during - 1);
    EXPECT_EQ(QStringList{QFileInfo(run.outcome.file).fileName()}, kept());
    EXPECT_TRUE(QFileInfo(run.outcome.file).fileName().startsWith(QFileInfo(file).completeBaseName() + '-'));

    QTemporaryDir again;
    const auto conn = backup_drill::restore_copy(run.outcome.file, again);
    backup_drill::expect_numbered_without_gap(*conn, "SV");
    EXPECT_EQ(run.outcome.facts.documents, documents(*conn));
}

// A server that refuses the login: the failure says so and no backup file is left.
TEST_F(ServerBackups, RefusedLoginIsReportedAndLeavesNothing) {
    db::ConnectParams p = params();
    p.password = QStringLiteral("wrong");
    const auto outcome = backups::make_backup(p, folder.path(), 14);
    EXPECT_FALSE(outcome.proven);
    EXPECT_TRUE(outcome.file.isEmpty());
    EXPECT_TRUE(outcome.failure.contains("password")) << outcome.failure.toStdString();
    EXPECT_TRUE(kept().isEmpty()) << kept().join(' ').toStdString();
}

struct Location {
    const char* name;
    // settings.ini's [DB] lines for the server's database, given its port and file.
    std::function<QString(int port, const QString& file)> lines;
};

class RestoreOnServer : public ServerBackups, public ::testing::WithParamInterface<Location> {};

// restore.sh puts a backup of a database on a server into a new file beside it on that server
// and names it in settings.ini, however the location names the server; the database it
// replaces is kept as it was.
TEST_P(RestoreOnServer, RestoredBesideTheDatabaseAndNamedInSettings) {
    const auto outcome = backups::make_backup(params(), folder.path(), 14);
    ASSERT_TRUE(outcome.proven) << outcome.failure.toStdString();
    // Written after the backup: the restored books must not hold it, the kept file must.
    // One plate per case: a plate with an open stay cannot enter again.
    static int cases = 0;
    const QString after = QStringLiteral("AFTER%1").arg(++cases, 2, 10, QChar('0'));
    auto live = db::Connection::open(params());
    ASSERT_TRUE(docs::write_entry(*live, backup_drill::entry(after)));
    const int64_t live_documents = documents(*live);
    live.reset();

    QTemporaryDir base;
    QFile settings(base.filePath("settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(("[General]\nlanguage=el\n[DB]\n" + GetParam().lines(port, file) +
                    "username=SYSDBA\npassword=" + password + "\n[Backup]\nkeep=3\n")
                       .toUtf8());
    settings.close();

    QString said;
    ASSERT_EQ(0,
              dbtest::runScript("restore.sh", {"--base", base.path(), "--no-service", outcome.file}, &said))
        << said.toStdString();
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString now = QString::fromUtf8(settings.readAll());
    settings.close();
    const QRegularExpression named(QStringLiteral(R"(\npath=(.*-restored-\d{8}-\d{6}\.fdb)\n)"));
    const QRegularExpressionMatch m = named.match(now);
    ASSERT_TRUE(m.hasMatch()) << now.toStdString() << said.toStdString();
    EXPECT_TRUE(now.contains("[Backup]\nkeep=3\n")) << now.toStdString();
    // The same server named the same way; the new file beside the database it replaces.
    const QString before =
        QRegularExpression(QStringLiteral(R"(path=(.*)\n)")).match(GetParam().lines(port, file)).captured(1);
    const QString restored_location = m.captured(1);
    const QString prefix = before.left(before.size() - file.size());
    ASSERT_TRUE(restored_location.startsWith(prefix + QFileInfo(file).dir().path() + '/' +
                                             QFileInfo(file).completeBaseName() + "-restored-"))
        << restored_location.toStdString();
    const QString restored_file = restored_location.mid(prefix.size());

    db::ConnectParams restored = params();
    restored.file = restored_file;
    {
        auto conn = db::Connection::open(restored);
        EXPECT_EQ(outcome.facts.documents, documents(*conn));
        EXPECT_TRUE(conn->query(R"(select 1 from "pvlhseis" where "Pinakida" = ?)", {after}).rows.empty());
    }
    EXPECT_EQ(live_documents, documents(*db::Connection::open(params())));
    QFile::remove(restored_file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreOnServer,
    ::testing::Values(Location{"HostAndPortInThePath",
                               [](int port, const QString& file) {
                                   return QStringLiteral("path=127.0.0.1/%1:%2\n").arg(port).arg(file);
                               }},
                      Location{"HostInThePathPortSetting",
                               [](int port, const QString& file) {
                                   return QStringLiteral("port=%1\npath=127.0.0.1:%2\n").arg(port).arg(file);
                               }},
                      Location{
                          "HostAndPortSettings",
                          [](int port, const QString& file) {
                              return QStringLiteral("host=127.0.0.1\nport=%1\npath=%2\n").arg(port).arg(file);
                          }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
