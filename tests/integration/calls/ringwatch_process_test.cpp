// The real ringwatch program as a process: its command line, its folder, the modems it is told
// to watch, and a call from a pty that plays the modem, seen in tapi.ini and the day's log.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "pty_pair.h"

namespace {

constexpr int wait_ms = 20000;

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The far end of the line: answers every command with OK and keeps what it was asked.
class PlayedModem {
  public:
    explicit PlayedModem(const QString& path) { ok_ = open_far_end(port_, path); }
    bool ok() const { return ok_; }
    int commands() const { return int(commands_.size()); }
    const QList<QByteArray>& command_list() const { return commands_; }
    void pump() {
        port_.waitForReadyRead(10);
        received_ += port_.readAll();
        for (qsizetype end; (end = received_.indexOf('\r')) >= 0;) {
            const QByteArray command = received_.left(end).trimmed();
            received_.remove(0, end + 1);
            if (command.isEmpty()) continue;
            commands_ << command;
            send(port_, "\r\nOK\r\n");
        }
    }
    void say(const QByteArray& text) { send(port_, text); }

  private:
    QSerialPort port_;
    QByteArray received_;
    QList<QByteArray> commands_;
    bool ok_ = false;
};

}  // namespace

TEST(RingwatchProcess, FirstStartFillsTapiIniAndAModemCallIsLogged) {
    QTemporaryDir dir;
    // The program keeps tapi.ini and its logs beside itself: it runs from a folder of its own.
    const QString program = dir.path() + QStringLiteral("/bin/ringwatch");
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RINGWATCH_PROGRAM), program));
    PtyPair ptys(dir.path() + QStringLiteral("/modem"), dir.path() + QStringLiteral("/line"));
    ASSERT_TRUE(ptys.ready());
    PlayedModem modem(ptys.b());
    ASSERT_TRUE(modem.ok());

    QProcess ringwatch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RINGWATCH_MODEMS", ptys.a());
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANG", "C.UTF-8");
    ringwatch.setProcessEnvironment(env);
    ringwatch.setProcessChannelMode(QProcess::ForwardedChannels);
    ringwatch.start(program, {QStringLiteral("1")});
    ASSERT_TRUE(ringwatch.waitForStarted(wait_ms));

    const QString ini = dir.path() + QStringLiteral("/bin/tapi.ini");
    const QByteArray filled =
        "[comdevice1]\nport=0\nreset_com_seconds=0\n[device1]\nrestore=0\nminimize=0\nid=0\n";
    // Creation opens the modem and activation opens it again at once; the line asks for caller ID.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            modem.pump();
            return modem.commands() >= 1 && file_bytes(ini) == filled;
        },
        wait_ms))
        << file_bytes(ini).toStdString() << " / commands: " << modem.commands();
    const int before_call = modem.commands();

    modem.say("RING\r\n\r\nDATE = 0221\r\nTIME = 1405\r\nNMBR = 012-345-6789\r\nNAME = CITY TAXI\r\n");
    QString log;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            modem.pump();
            const QStringList logs = QDir(dir.path() + QStringLiteral("/bin"))
                                         .entryList({QStringLiteral("*tapi.log")}, QDir::Files);
            if (logs.size() == 1) log = dir.path() + QStringLiteral("/bin/") + logs.front();
            return !log.isEmpty() && file_bytes(log).contains("\r\n\r\n") && modem.commands() > before_call;
        },
        wait_ms))
        << "log: " << log.toStdString() << " commands: " << modem.commands();
    EXPECT_TRUE(file_bytes(log).endsWith(";1;0123456789;City Taxi\r\n\r\n")) << file_bytes(log).toStdString();
    EXPECT_EQ(QFileInfo(log).fileName().size(), QStringLiteral("yyyymmddtapi.log").size());
    EXPECT_EQ(modem.command_list().back(), "AT+VCID=1") << "the line was reopened after the call";
    EXPECT_EQ(ringwatch.state(), QProcess::Running);

    ringwatch.terminate();
    if (!ringwatch.waitForFinished(wait_ms)) ringwatch.kill();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
