/*
 * Drives a call log in a temporary folder under a clock the tests set, and compares the bytes of
 * the day's file with the rows in memory. The folder, alias and clock are set before the first
 * write. The clock's date picks the file and its time opens each line, with the newest line on
 * top. Copies of the log share lines only through that file.
 */
#include "calls/call_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using calls::CallLog;

namespace {

// Returns a marker text when the file cannot be opened, so a missing file is not mistaken for an
// empty one.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class CallLogTest : public ::testing::Test {
  protected:
    CallLogTest() {
        log.set_folder(dir.path() + u'/');
        log.set_alias(QStringLiteral("1"));
        log.set_clock([this] { return now; });
    }
    QString today_file() const { return dir.path() + QStringLiteral("/20250221tapi.log"); }

    // Declared before the log, so the log is destroyed first and the folder is removed after it.
    QTemporaryDir dir;
    CallLog log;
    QDateTime now{QDate(2025, 2, 21), QTime(14, 5, 9)};
};

}  // namespace

TEST_F(CallLogTest, FirstCallOfTheDayWritesTheLineAndOneEmptyLine) {
    log.writelog("0123456789", "City Taxi");
    EXPECT_EQ(file_bytes(today_file()), "21/02/2025 14:05:09;1;0123456789;City Taxi\r\n\r\n");

    now = now.addSecs(81);
    log.writelog("0123456789", "");  // a serial record has no name
    EXPECT_EQ(file_bytes(today_file()),
              "21/02/2025 14:06:30;1;0123456789;\r\n21/02/2025 14:05:09;1;0123456789;City Taxi\r\n\r\n");
    EXPECT_EQ(log.rows().front(), "21/02/2025 14:06:30;1;0123456789;");
}

TEST_F(CallLogTest, TheSameCallWithinOneSecondIsLoggedOnce) {
    log.writelog("0123456789", "City Taxi");
    log.writelog("0123456789", "City Taxi");
    // The second line would be identical to the first, down to the second, and is dropped. One
    // second later the time differs and the call is logged again.
    EXPECT_EQ(log.rows().size(), 2);  // the line and the empty row
    now = now.addSecs(1);
    log.writelog("0123456789", "City Taxi");
    EXPECT_EQ(
        file_bytes(today_file()),
        "21/02/2025 14:05:10;1;0123456789;City Taxi\r\n21/02/2025 14:05:09;1;0123456789;City Taxi\r\n\r\n");
}

TEST_F(CallLogTest, WritingPicksUpLinesOfOtherCopies) {
    log.writelog("111", "");
    CallLog other;
    other.set_folder(dir.path() + u'/');
    other.set_alias(QStringLiteral("2"));
    other.set_clock([this] { return now.addSecs(5); });
    other.writelog("222", "B");
    now = now.addSecs(10);
    log.writelog("333", "");
    EXPECT_EQ(log.rows(), QStringList({"21/02/2025 14:05:19;1;333;", "21/02/2025 14:05:14;2;222;B",
                                       "21/02/2025 14:05:09;1;111;", ""}));
}

TEST_F(CallLogTest, ClearEmptiesTheFileAndTheNextCallStandsAlone) {
    log.writelog("111", "");
    log.clear();
    EXPECT_TRUE(log.rows().isEmpty());
    EXPECT_EQ(file_bytes(today_file()), "");
    now = now.addSecs(1);
    log.writelog("222", "");
    // No empty line follows here, unlike a first call that finds no file: clearing leaves the file
    // in place with no content.
    EXPECT_EQ(file_bytes(today_file()), "21/02/2025 14:05:10;1;222;\r\n");
}

TEST_F(CallLogTest, LoadingTakesTodaysFileOnlyWhenItExists) {
    log.load_today();
    EXPECT_TRUE(log.rows().isEmpty());
    QFile file(today_file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("b;1;2;\r\na;1;2;x\r\n");
    file.close();
    log.load_today();
    EXPECT_EQ(log.rows(), QStringList({"b;1;2;", "a;1;2;x"}));
}

TEST_F(CallLogTest, AFolderThatCannotBeWrittenLosesTheLineQuietly) {
    log.set_folder(dir.path() + QStringLiteral("/missing/"));
    log.writelog("111", "");
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/missing/20250221tapi.log")));
    EXPECT_THROW(log.clear(), std::runtime_error);
}
