// The same connection code through a Firebird server (started by run_with_server.sh).

#include "park/statements.h"
#include "platform/db/database.h"
#include "platform/db/event_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Runs the connection and event code over TCP against a server named by three environment
// variables, and skips every test when no database file is given. The fixture reads those
// variables and turns them into connection parameters, leaving only the host to each test. The
// tests share one database, so those that insert rows delete them again. They cover opening by
// host name, a refused password, reopening after a lost attachment, and event notices.
struct Server {
    QString file = qEnvironmentVariable("ORNIS_FB_SERVER_FILE");
    int port = qEnvironmentVariableIntValue("ORNIS_FB_SERVER_PORT");
    QString password = qEnvironmentVariable("ORNIS_FB_SERVER_PASSWORD");
};

class ThroughServer : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp also keeps the test body from running, so no test tries to connect
        // with an empty file name.
        if (server.file.isEmpty()) GTEST_SKIP() << "run through run_with_server.sh";
    }
    db::ConnectParams params(const QString& host) const {
        db::ConnectParams p;
        p.host = host;
        p.port = server.port;
        p.file = server.file;
        p.password = server.password;
        return p;
    }
    Server server;
};

// host/port:file names the port; host:file takes it from the port setting. Both reach the
// same database through the same code.
TEST_F(ThroughServer, HostAndHostPortLocationsOpenTheDatabase) {
    for (const QString host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host.toStdString());
        auto conn = db::Connection::open(params(host));
        const db::Result r = conn->query(
            "select mon$remote_protocol as proto from mon$attachments "
            "where mon$attachment_id = current_connection");
        // The prefix matches both TCPv4 and TCPv6, since localhost may resolve to either. An
        // embedded attachment has no remote protocol and would fail here.
        EXPECT_TRUE(r.rows.at(0).toText("PROTO").startsWith("TCP"))
            << r.rows.at(0).toText("PROTO").toStdString();
        const park::Statement g = park::statements::generator_current();
        // Expects a generator nothing has advanced yet, so the database must be newly made.
        EXPECT_EQ(0, conn->query(g).rows.at(0).toInt("fname"));
        conn->unitOfWork([](db::Executor& ex) {
            // Insert, read and delete share one unit of work, so the second host can insert key 1
            // again and row 0 is the one just written.
            ex.execute(R"(insert into "xrhstes" ("Aa", "Onoma", "Kvdikos") values (1, 'Δοκιμή', '1'))");
            EXPECT_EQ("Δοκιμή", ex.query(R"(select "Onoma" from "xrhstes")").rows.at(0).toText("Onoma"));
            ex.execute(R"(delete from "xrhstes")");
        });
    }
}

TEST_F(ThroughServer, AWrongPasswordIsRefusedWithFirebirdsMessage) {
    db::ConnectParams p = params("127.0.0.1");
    p.password = "wrong";
    try {
        db::Connection::open(p);
        FAIL() << "opened with a wrong password";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("password")) << e.what();
    }
}

TEST_F(ThroughServer, ALostConnectionIsReopenedOnNextUse) {
    auto conn = db::Connection::open(params("127.0.0.1"));
    auto other = db::Connection::open(params("127.0.0.1"));
    const int64_t id =
        conn->query("select current_connection as id from rdb$database").rows.at(0).toInt("ID");
    // Deleting its row in mon$attachments makes Firebird end that attachment; conn learns of it
    // only at its next query.
    other->execute("delete from mon$attachments where mon$attachment_id = ?", {id});
    try {
        conn->query(R"(select * from "xrhstes")");
        FAIL() << "the killed attachment still answered";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
    }
    // The failed query above reports the loss to its caller; this next one, on the same object,
    // must succeed.
    EXPECT_NO_THROW(conn->query(R"(select * from "xrhstes")"));
}

// The documents' event reaches a listener through the server's auxiliary connection, whichever
// program writes: the way a second gate's documents show.
TEST_F(ThroughServer, ADocumentOfAnotherProgramIsNoticedThroughTheServer) {
    auto watch = db::EventWatch::shared(params("127.0.0.1"), QStringLiteral("pvlhseis_changed"));
    const auto eventually = [](const std::function<bool()>& done) {
        // At most 3000 waits of 10 ms, about 30 seconds, then one last look.
        for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    ASSERT_TRUE(eventually([&] { return watch->state() == db::EventWatch::State::Listening; }));
    const uint64_t before = watch->notices();
    auto other = db::Connection::open(params("localhost"));
    other->execute(R"(insert into "pvlhseis" ("Aa", "Parastatiko", "Pinakida")
                      values (gen_id("gen_pvlhseis_id", 1), 94, 'ABE1234'))");
    EXPECT_TRUE(eventually([&] { return watch->notices() > before; }));
    // Removes the document, but the generator keeps its advance, as generators stand outside
    // transactions.
    other->execute(R"(delete from "pvlhseis")");
}

}  // namespace
