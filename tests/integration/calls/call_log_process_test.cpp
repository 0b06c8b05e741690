/*
 * Runs the call log in separate driver processes and checks the day files they leave in a shared
 * temporary folder. Commands go to a driver's stdin, and its "ok" comes back once the writing
 * calls have returned, so the files are read only after that answer. One test has two processes
 * write at the same time; the other moves a faked clock past midnight under one running process.
 */
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int wait_ms = 60000;

// A file that cannot be opened gives "<missing>", so a failed comparison tells it apart from an
// empty one.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One copy of the program's call log in its own process.
class Logger {
  public:
    Logger(const QString& folder, const QString& alias,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(CALL_LOG_DRIVER), {folder, alias});
    }
    ~Logger() {
        // End of input ends the driver's read loop, so it exits by itself; the kill is for one
        // that hangs.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(wait_ms)) process_.kill();
    }
    // Hands the command to the process at once: QProcess otherwise holds it until this copy is waited for.
    void send(const QByteArray& command) {
        process_.waitForStarted(wait_ms);
        process_.write(command + '\n');
        process_.waitForBytesWritten(wait_ms);
    }
    // Each command yields one reply line, so every send needs one call of this, or a later call
    // would read an older reply.
    bool answered() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(wait_ms)) return false;
        return process_.readLine().trimmed() == "ok";
    }
    bool run(const QByteArray& command) {
        send(command);
        return answered();
    }

  private:
    QProcess process_;
};

}  // namespace

TEST(CallLogProcesses, TwoCopiesLoggingAtOnceLoseNoLine) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    constexpr int calls_each = 150;
    // Held by pointer because a QProcess member can be neither copied nor moved.
    std::vector<std::unique_ptr<Logger>> copies;
    for (const char* alias : {"1", "2"})
        copies.push_back(std::make_unique<Logger>(folder, QString::fromLatin1(alias)));
    // Both are told before either is waited for, so their writes overlap.
    copies[0]->send("burst A " + QByteArray::number(calls_each));
    copies[1]->send("burst B " + QByteArray::number(calls_each));
    for (auto& copy : copies) ASSERT_TRUE(copy->answered());

    const QString today = folder + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + "tapi.log";
    QSet<QString> numbers;
    int lines = 0;
    for (const QByteArray& line : file_bytes(today).split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(';');
        // A call without a name still has four fields, the last one empty; the blank end of the
        // file has one and is skipped.
        if (fields.size() != 4) continue;
        ++lines;
        numbers.insert(QString::fromLatin1(fields[2]));
    }
    EXPECT_EQ(lines, 2 * calls_each);
    // The line count alone would pass if one call were written twice and another lost.
    EXPECT_EQ(numbers.size(), 2 * calls_each);
    EXPECT_TRUE(numbers.contains("A0") && numbers.contains("B149"));
}

TEST(CallLogProcesses, ARunAcrossMidnightCarriesTheDaysRowsIntoTheNewFile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString clock = dir.path() + QStringLiteral("/clock");
    auto set_clock = [&](const char* at) {
        QFile file(clock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Without "@" the clock stands still at that time, so the logged seconds are known.
        file.write(QByteArray(at) + "\n");
    };
    set_clock("2025-02-21 23:59:58");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");
    env.insert("FAKETIME_TIMESTAMP_FILE", clock);
    // The running process must see the clock file change between its two calls.
    env.insert("FAKETIME_NO_CACHE", "1");
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    // A regional format with other separators: the log follows it.
    env.insert("LC_ALL", "de_DE.UTF-8");
    env.insert("LANG", "de_DE.UTF-8");

    Logger copy(folder, "1", env);
    ASSERT_TRUE(copy.run("log 0123456789 City Taxi"));
    set_clock("2025-02-22 00:00:05");
    ASSERT_TRUE(copy.run("log 2105551234"));

    EXPECT_EQ(file_bytes(folder + "20250221tapi.log"), "21.02.2025 23:59:58;1;0123456789;City Taxi\r\n\r\n");
    // The newest row comes first, and the carried row keeps its own date and time.
    EXPECT_EQ(file_bytes(folder + "20250222tapi.log"),
              "22.02.2025 00:00:05;1;2105551234;\r\n21.02.2025 23:59:58;1;0123456789;City Taxi\r\n\r\n");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
