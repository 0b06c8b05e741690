// The program's backups as a signed-in attendant sees them: a failed backup puts one plain line
// on the kiosk page, without a panel over the gate, until a later backup proves.

#include "park/backup_keeper.h"
#include "tests/integration/session/session_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <mutex>

namespace session_test {
namespace {

class BackupLine : public SessionTest {
  protected:
    void backup_folder(const QString& folder) {
        QFile settings(root + "settings.ini");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(("[Backup]\nfolder=" + folder + "\ntimes=\nkeep=3\n").toUtf8());
    }
    void TearDown() override {
        park::backups::BackupKeeper::set_program(nullptr);
        SessionTest::TearDown();
    }
    QStringList lines;
    std::mutex lines_mutex;
};

TEST_F(BackupLine, FailedBackupShowsOnThePageUntilOneProves) {
    // A file where the folder should be: the backup cannot be written.
    QFile taken(root + "usb");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    backup_folder(root + "usb/backups");
    start();
    auto keeper = std::make_shared<park::backups::BackupKeeper>(program_file, [this](const QString& l) {
        std::lock_guard lock(lines_mutex);
        lines << l;
    });
    park::backups::BackupKeeper::set_program(keeper);
    tick();
    EXPECT_FALSE(visible("backup_line"));

    EXPECT_FALSE(keeper->run_now("test").proven);
    EXPECT_TRUE(keeper->state().failing);
    tick();
    EXPECT_TRUE(visible("backup_line"));
    EXPECT_EQ("Προσοχή: το αντίγραφο ασφαλείας απέτυχε", text("backup_line"));
    EXPECT_FALSE(visible("messagedlg_"));  // the gate goes on
    EXPECT_EQ(1, lines.filter("Backup: FAILED").size()) << lines.join('\n').toStdString();

    // The disk is back: the next backup proves and the line goes.
    ASSERT_TRUE(QFile::remove(root + "usb"));
    const auto outcome = keeper->run_now("test");
    ASSERT_TRUE(outcome.proven) << outcome.failure.toStdString();
    EXPECT_TRUE(QFile::exists(outcome.file));
    EXPECT_TRUE(outcome.file.startsWith(root + "usb/backups/main-"));
    EXPECT_FALSE(keeper->state().failing);
    tick();
    EXPECT_FALSE(visible("backup_line"));
    EXPECT_EQ(1, lines.filter("Backup: proven").size()) << lines.join('\n').toStdString();
    // A proven backup is followed by fresh index statistics, and only a proven one.
    EXPECT_EQ(1, lines.filter(QRegularExpression("^Index statistics: \\d+ indexes worked out again")).size())
        << lines.join('\n').toStdString();
}

}  // namespace
}  // namespace session_test
