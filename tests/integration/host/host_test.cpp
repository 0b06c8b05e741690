// The ornis_park program as a process: single instance, serving, signals and a taken port.
// Each test runs copies of the program from a temporary installation on free ports.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kWait = 60000;  // generous: the machine is shared

int free_port() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

bool port_answers(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(2000);
}

QByteArray http_get(int port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(kWait)) return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(kWait)) reply += socket.readAll();
    return reply + socket.readAll();
}

// A copy of the program in its own installation: base folder with the database, program folder.
class Installation {
  public:
    // base: the base folder, in a temporary folder of its own when empty. The database is made
    // only when a session may need it.
    explicit Installation(const QString& base = QString(), bool withDb = true) {
        base_ = base.isEmpty() ? dir_.path() + "/inst/" : base + "/";
        QDir().mkpath(base_ + "ornis_park");
        QDir().mkpath(dir_.path() + "/appdata");
        program_ = base_ + "ornis_park/ornis_park";
        EXPECT_TRUE(QFile::copy(ORNIS_PARK_BINARY, program_));
        QFile::setPermissions(program_, QFile::permissions(program_) | QFile::ExeOwner);
        if (!withDb) return;
        QProcess create;
        create.setProcessChannelMode(QProcess::ForwardedChannels);
        create.start("bash", {QString(ORNIS_SOURCE_DIR) + "/scripts/create-db.sh", "--schema-only",
                              base_ + "dbs/main.fdb"});
        EXPECT_TRUE(create.waitForFinished(180000));
        EXPECT_EQ(create.exitCode(), 0);
    }
    const QString& program() const { return program_; }
    QString appdata() const { return dir_.path() + "/appdata"; }

  private:
    QTemporaryDir dir_;
    QString base_, program_;
};

class Program {
  public:
    Program(const Installation& inst, int port, const QStringList& args = {},
            const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("ORNIS_PARK_PORT", QString::number(port));
        env.insert("APPDATA", inst.appdata());
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(QFileInfo(inst.program()).path());
        process_.start(inst.program(), args);
        EXPECT_TRUE(process_.waitForStarted(kWait));
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWait);
        }
    }
    // Waits until standard output holds the text; false when the program ended first.
    bool waitForOutput(const QByteArray& text) {
        QDeadlineTimer deadline(kWait);
        while (!out_.contains(text)) {
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) {
                out_ += process_.readAllStandardOutput();
                return out_.contains(text);
            }
            process_.waitForReadyRead(200);
            out_ += process_.readAllStandardOutput();
        }
        return true;
    }
    // The port the program serves on, as it says at its start (0 when it ended first). Started on
    // port 0, it takes one the system picks: no other test's connection can have taken it.
    int servingPort() {
        if (!waitForOutput("Port: ")) return 0;
        waitForOutput("\n\n");
        const QByteArray rest = out_.mid(out_.indexOf("Port: ") + 6);
        return rest.left(rest.indexOf('\n')).toInt();
    }
    bool waitForError(const QByteArray& text) {
        QDeadlineTimer deadline(kWait);
        while (!err_.contains(text) && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(200);  // also takes in what arrived on standard error
            err_ += process_.readAllStandardError();
        }
        err_ += process_.readAllStandardError();
        return err_.contains(text);
    }
    bool finish() { return process_.waitForFinished(kWait); }
    void signal(int sig) { ::kill(pid_t(process_.processId()), sig); }
    QProcess& process() { return process_; }
    QByteArray output() { return out_ += process_.readAllStandardOutput(); }

  private:
    QProcess process_;
    QByteArray out_, err_;
};

class HostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { installation = new Installation; }
    static void TearDownTestSuite() { delete installation; }
    static Installation* installation;
};
Installation* HostTest::installation = nullptr;

TEST_F(HostTest, ServesTheStartPageAndEndsCleanlyOnSigterm) {
    Program first(*installation, 0);
    const int port = first.servingPort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(first.waitForOutput("Server started\nPort: " + QByteArray::number(port) + "\n\n"));
    const QByteArray page = http_get(port, "/$/start");
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200")) << page.left(200).constData();

    first.signal(SIGTERM);
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_FALSE(port_answers(port));
}

TEST_F(HostTest, SecondStartEndsWithoutBindingAndAFreshStartRunsAfterAKill) {
    Program first(*installation, 0);
    ASSERT_TRUE(first.waitForOutput("Server started"));
    const int port = first.servingPort();

    // The second copy is given a port of its own so that binding it would show.
    const int secondPort = free_port();
    Program second(*installation, secondPort);
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_FALSE(second.output().contains("Server started"));
    EXPECT_FALSE(port_answers(secondPort));
    EXPECT_TRUE(port_answers(port));

    // A different seventh argument is another instance.
    Program other(*installation, 0, {"1", "2", "3", "4", "5", "6", "north-gate"});
    EXPECT_NE(other.servingPort(), 0);

    first.signal(SIGKILL);
    ASSERT_TRUE(first.finish());
    Program next(*installation, port);
    EXPECT_TRUE(next.waitForOutput("Server started\nPort: " + QByteArray::number(port)));
}

// The instance key leaves out blanks, slashes, colons, hyphens and brackets: a copy whose path
// differs from a running one only in those characters is the same instance; any other is not.
TEST_F(HostTest, PathsDifferingOnlyInLeftOutCharactersAreOneInstance) {
    QTemporaryDir parent;
    const Installation first(parent.path() + "/gate", false);
    const Installation spaced(parent.path() + "/ga-(te)", false);
    const Installation other(parent.path() + "/gate2", false);
    Program running(first, 0);
    ASSERT_TRUE(running.waitForOutput("Server started"));

    const int spacedPort = free_port();
    Program same(spaced, spacedPort);
    ASSERT_TRUE(same.finish());
    EXPECT_EQ(same.process().exitCode(), 0);
    EXPECT_FALSE(same.output().contains("Server started"));
    EXPECT_FALSE(port_answers(spacedPort));

    Program parallel(other, 0);
    EXPECT_NE(parallel.servingPort(), 0);
}

// Without a display (as the service runs) a program that cannot serve ends with a failure
// status, so the service manager tries it again.
TEST_F(HostTest, TakenPortIsReportedAndTheHeadlessProgramEndsWithAFailure) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));
    const int port = squatter.serverPort();
    Program program(*installation, port);
    ASSERT_TRUE(program.waitForError("did not start on port " + QByteArray::number(port)));
    ASSERT_TRUE(program.process().state() == QProcess::NotRunning || program.finish());
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.process().exitCode(), 0);
    EXPECT_FALSE(program.output().contains("Server started"));
}

// An HTTP POST of a JSON body; the reply's body, or nothing when no reply comes.
QByteArray http_post(int port, const QByteArray& path, const QByteArray& body, int waitMs = kWait) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(kWait)) return {};
    socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                 "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    QByteArray reply;
    while (socket.waitForReadyRead(waitMs)) reply += socket.readAll();
    return reply + socket.readAll();
}

// The installation's caps on open pages. The test database has no users, so every page is
// signed in at once and a page past a cap is refused. An invalid value is refused in the log and
// the default (16 per address, 128 in all) stays, so a third page opens.
struct PageCapCase {
    const char* name;
    const char* variable;
    const char* value;
    bool thirdPageRefused;
};

class PageCapTest : public HostTest, public ::testing::WithParamInterface<PageCapCase> {};

TEST_P(PageCapTest, CapOnOpenPagesComesFromTheEnvironment) {
    const PageCapCase& c = GetParam();
    QProcessEnvironment extra;
    extra.insert(c.variable, c.value);
    Program program(*installation, 0, {}, extra);
    ASSERT_TRUE(program.waitForOutput("Server started"));
    const int port = program.servingPort();
    for (int i = 0; i < 2; ++i) {
        const QByteArray page = http_get(port, "/$/start");
        ASSERT_TRUE(page.startsWith("HTTP/1.1 200")) << "page " << i << ": " << page.left(200).constData();
    }
    const QByteArray third = http_get(port, "/$/start");
    const QByteArray refusal = QByteArray(c.variable) + "=\"" + c.value + "\" refused";
    if (c.thirdPageRefused) {
        EXPECT_TRUE(third.startsWith("HTTP/1.1 503")) << third.left(200).constData();
        program.signal(SIGTERM);
        ASSERT_TRUE(program.finish());
        EXPECT_FALSE(program.process().readAllStandardError().contains("refused"));
    } else {
        EXPECT_TRUE(third.startsWith("HTTP/1.1 200")) << third.left(200).constData();
        EXPECT_TRUE(program.waitForError(refusal));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Caps, PageCapTest,
    ::testing::Values(PageCapCase{"PerAddressTwo", "ORNIS_PARK_MAX_PAGES_PER_ADDRESS", "2", true},
                      PageCapCase{"InAllTwo", "ORNIS_PARK_MAX_PAGES", " 2 ", true},
                      PageCapCase{"PerAddressTrailingLetter", "ORNIS_PARK_MAX_PAGES_PER_ADDRESS", "2x",
                                  false},
                      PageCapCase{"InAllZero", "ORNIS_PARK_MAX_PAGES", "0", false},
                      PageCapCase{"InAllNegative", "ORNIS_PARK_MAX_PAGES", "-2", false},
                      PageCapCase{"PerAddressEmpty", "ORNIS_PARK_MAX_PAGES_PER_ADDRESS", "", false}),
    [](const ::testing::TestParamInfo<PageCapCase>& case_info) { return std::string(case_info.param.name); });

// The program ends on SIGTERM within a few seconds even while a page is printing on a book
// device that takes nothing. Before, the page's thread waited on the device for ever and the
// end waited for that thread.
TEST(HostEndTest, SigtermEndsTheProgramWhileTheBookDeviceIsStuck) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/inst";
    QDir().mkpath(dir.path() + "/lock");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD_LOCK", dir.path() + "/lock");
    QProcess stage;
    stage.setProcessEnvironment(env);
    stage.start("bash", {QString(ORNIS_SOURCE_DIR) + "/scripts/stage.sh",
                         QFileInfo(ORNIS_PARK_BINARY).path() + "/..", base});
    ASSERT_TRUE(stage.waitForFinished(180000));
    ASSERT_EQ(stage.exitCode(), 0) << stage.readAllStandardError().constData();
    QFile ini(base + "/ornis_park/park.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray settings = ini.readAll().replace("bookformin=\n", "bookformin=bookin.txt\n");
    ini.close();
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(settings);
    ini.close();
    const QString fifo = dir.path() + "/lp-stuck";  // nobody ever reads it
    ASSERT_EQ(QProcess::execute("mkfifo", {fifo}), 0);

    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("ORNIS_PARK_PORT", "0");
    env.insert("APPDATA", dir.path() + "/appdata");
    env.insert("ORNIS_LPT_DEVICE", fifo);
    QProcess park;
    park.setProcessEnvironment(env);
    park.setWorkingDirectory(base + "/ornis_park");
    park.start(base + "/ornis_park/ornis_park", {});
    ASSERT_TRUE(park.waitForStarted(kWait));
    // The port the system picked, as the program says it.
    QByteArray said;
    QDeadlineTimer up(kWait);
    while (!said.contains("Port: ") || !said.mid(said.indexOf("Port: ")).contains('\n')) {
        ASSERT_FALSE(up.hasExpired()) << said.constData();
        park.waitForReadyRead(200);
        said += park.readAllStandardOutput();
    }
    const QByteArray rest = said.mid(said.indexOf("Port: ") + 6);
    const int port = rest.left(rest.indexOf('\n')).toInt();
    ASSERT_NE(port, 0) << said.constData();

    const QByteArray page = http_get(port, "/$/start");
    const int at = page.indexOf("data-session=\"");
    ASSERT_GE(at, 0) << page.left(300).constData();
    const QByteArray session = page.mid(at + 14, 32);
    const auto event = [&](const QByteArray& control, const QByteArray& fields, int waitMs = kWait) {
        return http_post(port, "/$/event",
                         R"({"session":")" + session + R"(","control":")" + control +
                             R"(","event":"click","params":{},"fields":)" + fields + "}",
                         waitMs);
    };
    ASSERT_TRUE(http_post(port, "/$/form", R"({"session":")" + session + R"("})").contains("200 OK"));
    ASSERT_TRUE(event("IWButton25", R"({"password":"1234"})").contains("200 OK"));
    ASSERT_TRUE(event("kataxvrhsh", R"({"pinakida":"ABE1234"})").contains("messagedlg_"));
    // The confirmation writes the entry and then blocks on the book device; no reply is awaited.
    QTcpSocket confirming;
    confirming.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(confirming.waitForConnected(kWait));
    const QByteArray body =
        R"({"session":")" + session +
        R"(","control":"IWButton2","event":"click","params":{},"fields":{"park_position":""}})";
    confirming.write(
        "POST /$/event HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(confirming.waitForBytesWritten(kWait));
    QThread::msleep(1000);

    ::kill(pid_t(park.processId()), SIGTERM);
    // Not a speed figure: before, the program never ended.
    ASSERT_TRUE(park.waitForFinished(20000)) << "still running 20 s after SIGTERM";
    EXPECT_EQ(park.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(park.exitCode(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
