// The real ringwatch program as a process: its command line, its folder, the modems it is told
// to watch, and a call from a pty that plays the modem, seen in tapi.ini and the day's log.
#include "pty_pair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

// The program copied into a folder of its own (tapi.ini and the logs lie beside it), started there
// offscreen with the given environment additions; RINGWATCH_MODEMS and RINGWATCH_COM_DEVICE unset
// unless given.
class Started {
  public:
    Started(const QString& folder, const QStringList& arguments, const QProcessEnvironment& extra = {}) {
        program_ = folder + QStringLiteral("/ringwatch");
        QDir().mkpath(folder);
        ok_ = QFile::copy(QStringLiteral(RINGWATCH_PROGRAM), program_);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("RINGWATCH_MODEMS");
        env.remove("RINGWATCH_COM_DEVICE");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("LANG", "C.UTF-8");
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program_, arguments);
        ok_ = ok_ && process.waitForStarted(wait_ms);
    }
    ~Started() {
        process.terminate();
        if (!process.waitForFinished(wait_ms)) process.kill();
    }
    bool ok() const { return ok_; }
    // The character devices the process holds open (serial ports, ptys), by their /dev names.
    QStringList open_devices() const {
        QStringList out;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(process.processId());
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = fd.symLinkTarget();
            if (target.startsWith(QLatin1String("/dev/tty")) || target.startsWith(QLatin1String("/dev/pts/")))
                out << target;
        }
        return out;
    }
    QProcess process;

  private:
    QString program_;
    bool ok_ = false;
};

QString log_file_in(const QString& folder) {
    const QStringList logs = QDir(folder).entryList({QStringLiteral("*tapi.log")}, QDir::Files);
    return logs.size() == 1 ? folder + u'/' + logs.front() : QString();
}

}  // namespace

// Nothing configured: no serial device of the machine is taken for a modem, however many there
// are (this machine has /dev/ttyS0 when the test is meaningful); tapi.ini is filled as always.
TEST(RingwatchProcess, NothingConfiguredOpensNoPort) {
    QTemporaryDir dir;
    Started ringwatch(dir.path() + QStringLiteral("/bin"), {QStringLiteral("1")});
    ASSERT_TRUE(ringwatch.ok());
    const QString ini = dir.path() + QStringLiteral("/bin/tapi.ini");
    const QByteArray filled =
        "[comdevice1]\nport=0\nreset_com_seconds=0\n[device1]\nrestore=0\nminimize=0\nid=0\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return file_bytes(ini) == filled; }, wait_ms))
        << file_bytes(ini).toStdString();
    QTest::qWait(500);  // activation opens the chosen line device right after filling the file
    EXPECT_EQ(ringwatch.open_devices().join(' ').toStdString(), "")
        << "serial ports present: "
        << QDir(QStringLiteral("/dev"))
               .entryList({QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                          QDir::System)
               .join(' ')
               .toStdString();
    EXPECT_EQ(ringwatch.process.state(), QProcess::Running);
}

// Everything from tapi.ini's section "machine": the modem named there is the line device; the
// box's COM number means the device named there. A modem named with the box's own device (here
// through another link to it) is left to the box, so the two never fight over one port.
TEST(RingwatchProcess, ModemsAndTheBoxPortComeFromTapiIni) {
    QTemporaryDir dir;
    PtyPair line(dir.path() + QStringLiteral("/modem"), dir.path() + QStringLiteral("/line"));
    PtyPair box(dir.path() + QStringLiteral("/box-com"), dir.path() + QStringLiteral("/box-far"));
    ASSERT_TRUE(line.ready() && box.ready());
    ASSERT_TRUE(QFile::link(box.a(), dir.path() + QStringLiteral("/box-alias")));
    PlayedModem modem(line.b());
    QSerialPort box_far;
    ASSERT_TRUE(modem.ok() && open_far_end(box_far, box.b()));
    const QString folder = dir.path() + QStringLiteral("/bin");
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("/tapi.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[comdevice1]\nport=4\n[machine]\nmodems=%1/box-alias, %2\ncom4=%3\n")
                  .arg(dir.path(), line.a(), box.a())
                  .toUtf8());
    ini.close();

    Started ringwatch(folder, {QStringLiteral("1")});
    ASSERT_TRUE(ringwatch.ok());
    // The named modem is line device 0 once the box's device is left out; serial mode keeps the
    // device opened at creation.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            modem.pump();
            return modem.commands() >= 1;
        },
        wait_ms));
    EXPECT_EQ(modem.command_list().front(), "AT+VCID=1");
    send(box_far, "2105550042\r\n=");
    QString log;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            log = log_file_in(folder);
            return !log.isEmpty() && file_bytes(log).contains(";1;2105550042;\r\n");
        },
        wait_ms))
        << file_bytes(log).toStdString();
    box_far.waitForReadyRead(200);
    EXPECT_EQ(box_far.readAll(), "") << "no modem command reached the box";
    EXPECT_TRUE(file_bytes(ini.fileName()).contains("com4=")) << "the machine's keys are kept";
}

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
