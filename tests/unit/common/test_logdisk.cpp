#include "common/CLogDisk.h"
#include "common/kelvotools.h"
#include "file_helpers.h"
#include "greek_regional.h"
#include "qstring_print.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

namespace {

// The UTF-8 byte-order mark. A log file that has been opened but has no lines yet consists of
// exactly these three bytes.
const QByteArray kBom("\xEF\xBB\xBF");
const QString kRule(65, '-');

class LogDisk : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString appData;

    void SetUp() override {
        // These settings belong to the whole process, so they are set again before each test; one
        // test below changes the time separator and relies on this to leave no trace.
        set_regional_settings(greek_regional());
        appData = dir.filePath("appdata");
        qputenv("APPDATA", appData.toUtf8());
    }
    void TearDown() override { qunsetenv("APPDATA"); }

    // The folder that the title "Ornis - Park" leads to: its two words become two nested folders.
    QString kioskFolder() const { return appData + "/Kelvo systems/Logs/Ornis/Park/"; }
    QString todayFile() const { return kioskFolder() + QDate::currentDate().toString("yyyy_MM_dd") + ".log"; }

    // Set up as the kiosk form defines its instance.
    static void asKiosk(TLogDisk& log) {
        log.setFileNameFormat(ffDateFormat);
        log.setFileSavePath(spLogDirectory);
        log.LogWithTime = true;
        log.IgnoreHeader = true;
        log.ContinuousWrite = true;
        log.Active = true;
        // Called last, once the name format, folder and options are in place. When this helper
        // returns, the day's file exists and its name is fixed from them.
        log.Loaded();
    }

    // The file's lines after its byte-order mark, checking that every line ends with CR LF.
    static QStringList fileLines(const QString& file) {
        QByteArray bytes = read_bytes(file);
        EXPECT_TRUE(bytes.startsWith(kBom)) << file.toStdString();
        bytes.remove(0, kBom.size());
        // A second mark would mean that a later session, appending to the file, had written its
        // own again.
        EXPECT_FALSE(bytes.contains(kBom));
        if (bytes.isEmpty()) return {};
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(bytes).split("\r\n");
        // Splitting "a\r\nb\r\n" gives "a", "b" and an empty text after the last line end; that
        // last piece is not a line.
        lines.removeLast();
        for (const QString& line : lines) EXPECT_FALSE(line.contains('\n') || line.contains('\r'));
        return lines;
    }
};

TEST(LogNames, EveryFileNameFormat) {
    // The half second must not show in a name, which stops at whole seconds.
    const QDateTime at(QDate(2025, 3, 5), QTime(14, 3, 27, 500));
    struct Case {
        TFileNameFormat format;
        int instance;
        const char* program;
        const char* title;
        const char* expected;
    };
    // The instance number follows the name without a separator, so second 27 with instance 4 reads
    // "274", and instance 0 adds nothing. A program name loses its folder and its ".exe".
    const Case cases[] = {
        {ffDateTimeFormat, 0, "/opt/ornis_park", "Ornis - Park", "2025_03_05_14_03_27.log"},
        {ffDateTimeFormat, 4, "/opt/ornis_park", "Ornis - Park", "2025_03_05_14_03_274.log"},
        {ffAppNameFormat, 2, "/opt/ornis_park.exe", "Ornis - Park", "ornis_park2.log"},
        {ffAppNameFormat, 0, "/opt/ornis_park", "Ornis - Park", "ornis_park.log"},
        {ffDateFormat, 0, "/opt/ornis_park", "Ornis - Park", "2025_03_05.log"},
        {ffDateFormat, 3, "/opt/ornis_park", "Ornis - Park", "2025_03_053.log"},
        {ffAppNameDateFormat, 0, "/opt/ornis_park.exe", "Ornis - Park", "2025_03_05_ornis_park.log"},
        {ffAppNameDateFormat, 1, "/opt/ornis_park", "Ornis - Park", "2025_03_05_ornis_park1.log"},
        {ffAppTitleFormat, 0, "/opt/ornis_park", "Ornis - Park", "2025_03_05_Park_.log"},
        {ffAppTitleFormat, 2, "/opt/ornis_park", "Ornis/Park v1.2", "2025_03_05__Parkv12.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log_file_name(c.format, c.instance, c.program, c.title, at), c.expected) << c.expected;
}

TEST(LogNames, Folder) {
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("APPDATA", "/data/app");
    EXPECT_EQ(log_directory("Ornis - Park"), "/data/app/Kelvo systems/Logs/Ornis/Park/");
    EXPECT_EQ(log_directory("A/B-C D E F G H"), "/data/app/Kelvo systems/Logs/A_BC/DEFG/");
    // A title of one word leaves the second folder name empty, hence the doubled slash.
    EXPECT_EQ(log_directory("Ornis"), "/data/app/Kelvo systems/Logs/Ornis//");
    // The sources are tried in the order APPDATA, XDG_DATA_HOME, HOME, so each must be unset
    // before the next can be seen. The slash at the end of "/xdg/" must not be doubled.
    qunsetenv("APPDATA");
    qputenv("XDG_DATA_HOME", "/xdg/");
    EXPECT_EQ(log_directory("Ornis - Park"), "/xdg/Kelvo systems/Logs/Ornis/Park/");
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", "/home/kiosk");
    EXPECT_EQ(log_directory("Ornis - Park"), "/home/kiosk/.local/share/Kelvo systems/Logs/Ornis/Park/");
    // HOME is put back because the rest of the process still needs it.
    qputenv("HOME", savedHome);
}

TEST_F(LogDisk, KioskLinesAndTheirFormat) {
    QStringList added;
    int saves = 0;
    {
        // The inner scope makes the destructor run before the save count is compared, as the
        // closing save is the seventh.
        TLogDisk log("/opt/ornis/ornis_park", "Ornis - Park");
        log.OnAddStringEvent = [&](const QString& s) { added << s; };
        log.OnSaveEvent = [&](TLogDisk* sender) { saves += sender == &log; };
        asKiosk(log);
        EXPECT_EQ(log.LogFileName(), todayFile());
        EXPECT_EQ(log.LogPath(), kioskFolder());
        EXPECT_EQ(read_bytes(todayFile()), kBom);  // created at once, empty but for the mark

        // Each line-break character becomes one space, so "a\r\nb" turns into "a  b" with two
        // spaces and an entry can never spread over two lines. Spaces and control characters at
        // the ends are stripped, and an empty text still makes a line.
        log.Log("a\r\nb");
        log.Log("  x  ");
        log.Log("");
        log.Log(QString::fromUtf8("\t\x01Είσοδος\n"));
        log.LogWithTime = false;
        log.Log("plain");
        // While inactive the log discards the text altogether: it reaches neither the file nor
        // Lines(), and switching back on does not bring it back.
        log.Active = false;
        const QByteArray before = read_bytes(todayFile());
        log.Log("hidden");
        EXPECT_EQ(read_bytes(todayFile()), before);
        EXPECT_EQ(log.Lines().size(), 5);
        log.Active = true;
    }
    // Listeners get the cleaned text without the time stamp.
    EXPECT_EQ(added, QStringList({"a  b", "x", "", QString::fromUtf8("Είσοδος"), "plain"}));
    EXPECT_EQ(saves, 7);  // opening, five lines and the closing save

    const QStringList lines = fileLines(todayFile());
    ASSERT_EQ(lines.size(), 5);
    const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\|");
    const QStringList texts{"a  b", "x", "", QString::fromUtf8("Είσοδος")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
        // The stamp is 13 characters long: two digits and a separator three times, three digits of
        // milliseconds, and the bar.
        EXPECT_EQ(lines[i].mid(13), texts[i]);
    }
    EXPECT_EQ(lines[4], "plain");
}

TEST_F(LogDisk, TimeUsesTheRegionalSeparator) {
    RegionalSettings rs = greek_regional();
    // The separator also stands before the milliseconds, so a stamp has the form 14.03.27.500.
    rs.timeSeparator = '.';
    set_regional_settings(rs);
    {
        TLogDisk log("/opt/ornis/ornis_park", "Ornis - Park");
        asKiosk(log);
        log.Log("t");
    }
    const QStringList lines = fileLines(todayFile());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d\\d\\d\\|t$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
}

TEST_F(LogDisk, SameDayAppendsDateTimeStartsANewFile) {
    {
        TLogDisk first("/opt/ornis/ornis_park", "Ornis - Park");
        asKiosk(first);
        first.Log("one");
    }
    {
        // A second log on the same day continues the first one's file, and the helper confirms
        // that the mark is still there only once.
        TLogDisk second("/opt/ornis/ornis_park", "Ornis - Park");
        asKiosk(second);
        second.Log("two");
    }
    const QStringList lines = fileLines(todayFile());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("|one"));
    EXPECT_TRUE(lines[1].endsWith("|two"));

    // No name format is set here, so this shows the default: a name made of date and time down to
    // the second, and thus a file apart from the daily one.
    TLogDisk timed("/opt/ornis/ornis_park", "Ornis - Park");
    timed.IgnoreHeader = true;
    timed.Active = true;
    timed.Loaded();
    EXPECT_NE(timed.LogFileName(), todayFile());
    EXPECT_TRUE(QRegularExpression("/\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.log$")
                    .match(timed.LogFileName())
                    .hasMatch());
    EXPECT_EQ(read_bytes(timed.LogFileName()), kBom);
}

TEST_F(LogDisk, HeaderAndClosingLineInTheProgramFolder) {
    const QString program = dir.filePath("bin/ornis_park");
    QDir().mkpath(dir.filePath("bin"));
    for (const char* text : {"first run", "second run"}) {
        TLogDisk log(program, "Ornis - Park");
        log.MaxLogFiles = 5;
        log.setFileNameFormat(ffAppNameFormat);
        // Choosing the program-named format resets the limit set two lines earlier, so a limit has
        // to be set after the format to have effect.
        EXPECT_EQ(log.MaxLogFiles, 0);
        log.setFileSavePath(spAppDirectory);
        log.Active = true;
        log.Loaded();
        log.Log(text);
    }
    // The program-named file belongs to the latest run only.
    const QStringList lines = fileLines(dir.filePath("bin/ornis_park.log"));
    // Four header lines, a rule, one entry and the closing rule make seven. Had the first run's
    // lines been kept there would be fourteen.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "Application:ornis_park");
    EXPECT_EQ(lines[1], "Path:" + dir.filePath("bin/"));
    EXPECT_TRUE(lines[2].startsWith("UserName:"));
    // "UserName:" is nine characters, so what follows must be a real name.
    EXPECT_FALSE(lines[2].mid(9).isEmpty());
    EXPECT_EQ(lines[3], "ComputerName:" + computer_name());
    EXPECT_EQ(lines[4], kRule);
    EXPECT_TRUE(lines[5].endsWith("|second run"));
    EXPECT_EQ(lines[6], kRule);

    TLogDisk other(program, "Ornis - Park");
    other.MaxLogFiles = 5;
    // The program folder alone resets the limit too, here with the name format left at its
    // default. That folder also holds files that are not logs of this program.
    other.setFileSavePath(spAppDirectory);
    EXPECT_EQ(other.MaxLogFiles, 0);
}

TEST_F(LogDisk, OldFilesBeyondTheLimitAreRemoved) {
    QDir().mkpath(kioskFolder());
    const QString today = QFileInfo(todayFile()).fileName();
    // The expected order below needs today's file to sort after the fixed dates, so a machine with
    // a wrong clock stops here.
    ASSERT_GT(today, "2025_03_05.log");
    for (const char* name : {"2025_03_01.log", "2025_03_02.log", "2025_03_03.log", "2025_03_04.log",
                             "2025_03_05.log", "a_old.log", "Z_old.log", "notes.txt"})
        write_bytes(kioskFolder() + name, "x");
    // A folder whose name ends in .log must be neither counted nor removed.
    QDir().mkpath(kioskFolder() + "kept.log");
    {
        TLogDisk log("/opt/ornis/ornis_park", "Ornis - Park");
        // Seven old .log files and today's make eight, so a limit of 6 removes the first two by
        // name, those of 1 and 2 March. The text file does not count.
        log.MaxLogFiles = 6;
        asKiosk(log);
    }
    QStringList left =
        QDir(kioskFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, QStringList({"2025_03_03.log", "2025_03_04.log", "2025_03_05.log", today, "Z_old.log",
                                 "a_old.log", "kept.log", "notes.txt"}));
    {
        TLogDisk log("/opt/ornis/ornis_park", "Ornis - Park");
        // Age plays no part, only the name: with room for one file, even the one this log has just
        // opened is removed.
        log.MaxLogFiles = 1;
        asKiosk(log);
    }
    // Sorted without regard to case, "Z_old" comes last and is the one kept.
    left = QDir(kioskFolder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, QStringList({"Z_old.log", "notes.txt"}));
}

TEST_F(LogDisk, FailedSaveKeepsItsLinesForTheNextSave) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TLogDisk log("/opt/ornis/ornis_park", "Ornis - Park");
    asKiosk(log);
    // Without write permission the append fails, both inside Log() and in the explicit save below.
    QFile::setPermissions(todayFile(), QFileDevice::ReadOwner);
    log.Log("while locked");
    EXPECT_FALSE(log.SaveToDisk());
    QFile::setPermissions(todayFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // This one call must write both the waiting line and the new one, in the order they were
    // logged.
    log.Log("after");
    const QStringList lines = fileLines(todayFile());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("|while locked"));
    EXPECT_TRUE(lines[1].endsWith("|after"));
}

// Checks that the file holds exactly `perWriter` lines of each writer, whole and in each writer's order.
void expectAllLines(const QStringList& lines, int writers, int perWriter) {
    EXPECT_EQ(lines.size(), writers * perWriter);
    const QRegularExpression shape("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\|w(\\d+) n(\\d+) (x+)$");
    // The number expected next from each writer. Lines of different writers may interleave freely,
    // but within one writer they must run 0, 1, 2 and so on.
    std::vector<int> next(writers, 0);
    std::set<std::pair<int, int>> seen;
    for (const QString& line : lines) {
        const auto m = shape.match(line);
        ASSERT_TRUE(m.hasMatch()) << "torn line: " << line.toStdString();
        const int w = m.captured(1).toInt(), n = m.captured(2).toInt();
        // Must come before next[w] is used, since the writer number is read from the file and
        // serves as an index.
        ASSERT_LT(w, writers);
        // The long run of x makes a write that was cut or mixed with another visible as a line of
        // the wrong length.
        EXPECT_EQ(m.captured(3).size(), 300);
        EXPECT_EQ(n, next[w]++) << "writer " << w << " out of order";
        seen.insert({w, n});
    }
    // With the total checked above, distinct pairs rule out a lost line hidden by a duplicate of
    // another.
    EXPECT_EQ(seen.size(), static_cast<size_t>(writers * perWriter));
}

// One writer's whole session, run in a thread or a child process with its own TLogDisk on the
// shared file. Folder and time stamp are left at their defaults, which must match the kiosk's,
// since the lines are looked for in its file and with a stamp.
void writeLines(int writer, int count) {
    TLogDisk log("/opt/ornis/ornis_park", "Ornis - Park");
    log.setFileNameFormat(ffDateFormat);
    log.IgnoreHeader = true;
    log.ContinuousWrite = true;
    log.Active = true;
    log.Loaded();
    for (int i = 0; i < count; ++i) log.Log(QString("w%1 n%2 ").arg(writer).arg(i) + QString(300, 'x'));
}

TEST_F(LogDisk, ConcurrentSessionsKeepEveryLine) {
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(writeLines, t, kLines);
    // All writers must have finished, closing saves included, before the file is read.
    for (std::thread& t : threads) t.join();
    expectAllLines(fileLines(todayFile()), kThreads, kLines);
}

TEST_F(LogDisk, ConcurrentProcessesKeepEveryLine) {
    constexpr int kProcesses = 3, kLines = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeLines(p, kLines);
            // Ends the child at once, without returning into the test runner or destroying the
            // fixture, whose temporary folder the parent still needs. The child's log has already
            // been closed when writeLines() returned.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child that crashed is reported as such, and not merely as missing lines.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expectAllLines(fileLines(todayFile()), kProcesses, kLines);
}

}  // namespace
