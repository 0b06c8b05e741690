// The web server over real HTTP on a free port, with a small form per session.

#include "web_fixture.h"

namespace {

using webtest::get;
using webtest::post;
using webtest::Reply;
using webtest::TestForm;
using webtest::WebServer;
namespace json = boost::json;

// Each page load builds a form of its own, so two loads give two identifiers, two counted sessions
// and two constructions in the probe.
TEST_F(WebServer, EveryPageLoadHasItsOwnSessionAndForm) {
    std::string a = startSession(), b = startSession();
    EXPECT_NE(a, b);
    EXPECT_EQ(server->sessionCount(), 2u);
    EXPECT_EQ(probe.created, 2);
    // No cookie carries the session. Its identifier travels in the body of each event, so pages
    // open in one browser stay apart.
    EXPECT_TRUE(get(port, "/$/start").setCookie.empty());

    for (int i = 0; i < 3; ++i) EXPECT_EQ(event(a, "add").status, 200);
    EXPECT_EQ(text(a, "count"), "3");
    EXPECT_EQ(text(b, "count"), "0");
    // The serialised text is compared whole, so another changed control or property in the reply
    // would fail here.
    Reply r = event(b, "add");
    EXPECT_EQ(json::serialize(r.json()["changes"]), R"({"count":{"text":"1"}})");
}

TEST_F(WebServer, RepliesCarryOnlyWhatTheHandlerChanged) {
    std::string s = startSession();
    // The field is applied but not echoed back: the page already shows it.
    Reply r = event(s, "add", "click", {}, {{"name", "abc"}});
    auto o = r.json();
    EXPECT_EQ(json::serialize(o["changes"]), R"({"count":{"text":"1"}})");
    // Reading the form back proves that the field reached it, which the reply above does not show.
    EXPECT_EQ(text(s, "name"), "abc");
    // A full submit answers with the whole form.
    o = event(s, "full").json();
    EXPECT_TRUE(o.contains("form"));
    EXPECT_FALSE(o.contains("changes"));
}

TEST_F(WebServer, HandlerErrorComesBackAsAlertAndTheSessionGoesOn) {
    std::string s = startSession();
    // A failing handler still completes its request: the status is 200 and the error text comes in
    // an array for the page to show.
    Reply r = event(s, "boom");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(json::serialize(r.json()["alerts"]), R"(["it broke"])");
    EXPECT_EQ(event(s, "add").status, 200);
    EXPECT_EQ(text(s, "count"), "1");
}

TEST_F(WebServer, RefusedEventsChangeNothing) {
    std::string s = startSession();
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // Builds a body whose fields include a changed name, so a refusal that came after the fields
    // were applied would show in the form. The extra text goes inside the fields object right
    // after the name and must start with a comma: in the list row the fields become name "changed"
    // and list "7".
    auto ev = [&](const std::string& control, const std::string& kind = "click",
                  const std::string& extra = "") {
        return R"({"session":")" + s + R"(","control":")" + control + R"(","event":")" + kind +
               R"(","fields":{"name":"changed")" + extra + "}}";
    };
    // The status tells the refusals apart: 404 for a session the server does not know, 409 for a
    // readable event that the form cannot take as it stands, 400 for a body that cannot be read as
    // an event.
    const Case cases[] = {
        {"unknown session",
         R"({"session":"0123456789abcdef0123456789abcdef","control":"add","event":"click"})", 404},
        {"unknown control", ev("nosuch"), 409},
        {"hidden control", ev("hidden"), 409},
        {"control in a hidden region", ev("inClosed"), 409},
        {"disabled control", ev("disabled"), 409},
        {"unknown event kind", ev("add", "hover"), 400},
        {"list item out of range", ev("list", "click", R"(,"list":"7")"), 409},
        {"combo key unknown", ev("combo", "change", R"(,"combo":"99")"), 409},
        {"malformed JSON", R"({"session":)", 400},
        {"not an object", R"(["add"])", 400},
        {"session of a wrong type", R"({"session":12,"control":"add","event":"click"})", 400},
        {"field of a wrong type",
         R"({"session":")" + s + R"(","control":"add","event":"click","fields":{"name":5}})", 400},
        {"key code of a wrong type",
         R"({"session":")" + s + R"(","control":"name","event":"keydown","params":{"which":"13"}})", 400},
        {"control missing", R"({"session":")" + s + R"(","event":"click"})", 400},
        {"deeply nested",
         R"({"session":")" + s + R"(","control":"add","event":"click","params":)" + std::string(200, '[') +
             std::string(200, ']') + "}",
         400},
    };
    for (const Case& c : cases) {
        Reply r = post(port, "/$/event", c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_FALSE(r.json()["error"].as_string().empty()) << c.what;
    }
    // One check after the loop covers the rows: an add that ran would lift the count above 0, and
    // applied fields would leave the name as "changed".
    EXPECT_EQ(text(s, "count"), "0");
    EXPECT_EQ(text(s, "name"), "");

    // A shown modal panel takes every event; what lies inside it still works.
    ASSERT_EQ(event(s, "open").status, 200);
    // The same button works without the panel, so this refusal comes from the panel alone, and the
    // error names what covers it.
    Reply covered = post(port, "/$/event", ev("add"));
    EXPECT_EQ(covered.status, 409);
    EXPECT_NE(std::string(covered.json()["error"].as_string()).find("covered by 'dialog'"),
              std::string::npos);
    EXPECT_EQ(text(s, "name"), "");
    EXPECT_EQ(event(s, "inDialog").status, 200);
    // Timers keep ticking under a panel.
    EXPECT_EQ(event(s, "tick", "timer").status, 200);
    // From 0, the accepted events bring the count to 2, of which the tick adds one. The covered
    // click would have made it 3.
    EXPECT_EQ(text(s, "count"), "2");
}

TEST_F(WebServer, SelectionComesWithTheEvent) {
    std::string s = startSession();
    // The value arrives as text in both events. The list turns "1" into the integer index 1, while
    // the combo keeps "4" as a text key.
    ASSERT_EQ(event(s, "list", "click", {{"value", "1"}}).status, 200);
    EXPECT_EQ(form(s)["list"]["selected"].as_int64(), 1);
    ASSERT_EQ(event(s, "combo", "change", {{"value", "4"}}).status, 200);
    EXPECT_EQ(form(s)["combo"]["selectedKey"].as_string(), "4");
}

TEST_F(WebServer, SessionsEndAfterTheTimeoutWithoutRequests) {
    server.reset();
    startServer([](web::ServerOptions& o) { o.sessionTimeout = std::chrono::seconds(60); });
    std::string s = startSession();
    clock.advance(std::chrono::seconds(40));
    EXPECT_EQ(event(s, "add").status, 200);  // a request keeps it alive
    // The two steps make 80 seconds, more than the timeout of 60, so the next event passes only if
    // the one before it restarted the period.
    clock.advance(std::chrono::seconds(40));
    EXPECT_EQ(event(s, "add").status, 200);
    clock.advance(std::chrono::seconds(61));
    Reply r = event(s, "add");
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(r.json()["ended"].as_bool());
    EXPECT_EQ(server->sessionCount(), 0u);
    // The form ends on a worker, not on the thread of the request.
    while (probe.destroyed < 1) std::this_thread::yield();
    std::lock_guard lock(probe.mutex);
    EXPECT_EQ(probe.destroyingThreads.count(std::this_thread::get_id()), 0u);
}

TEST_F(WebServer, IdleSessionsAreSweptWithoutARequest) {
    server.reset();
    startServer([](web::ServerOptions& o) { o.sessionTimeout = std::chrono::seconds(1); });
    startSession();
    startSession();
    // No request follows the jump of the clock, so only the server's own sweep can end the
    // sessions. The loop waits for it in real time.
    clock.advance(std::chrono::seconds(5));
    while (probe.destroyed < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server->sessionCount(), 0u);
}

TEST_F(WebServer, OneRequestOfASessionAtATimeSessionsInParallel) {
    std::string a = startSession(), b = startSession();
    // The async policy is needed: a deferred call would not start before get(), and the loop that
    // waits for the slow handler would never end.
    auto slow = std::async(std::launch::async, [&] { return event(a, "slow").status; });
    while (!probe.slowRunning) std::this_thread::yield();
    // Another session is served while the slow handler holds its own.
    EXPECT_EQ(event(b, "add").status, 200);
    EXPECT_EQ(text(b, "count"), "1");
    // The next request of the busy session waits for it.
    auto second = std::async(std::launch::async, [&] { return event(a, "add").status; });
    EXPECT_EQ(text(b, "count"), "1");  // the I/O threads are not held either
    // A promise can be fulfilled only once and a second set_value would throw, so a new one takes
    // its place after the release.
    probe.releaseSlow.set_value();
    probe.releaseSlow = std::promise<void>();  // TearDown releases a fresh one
    EXPECT_EQ(slow.get(), 200);
    EXPECT_EQ(second.get(), 200);
    EXPECT_FALSE(probe.overlapSeen);
    EXPECT_EQ(text(a, "count"), "1");
}

// Pages held in their handlers (a printer that takes nothing) as many as there are I/O threads:
// static files, new pages and the other pages are still served, whichever thread took the
// held requests in.
TEST_F(WebServer, PagesHeldInHandlersLeaveTheServerToTheOthers) {
    std::string a = startSession(), b = startSession(), c = startSession();
    auto slowA = std::async(std::launch::async, [&] { return event(a, "slow").status; });
    auto slowB = std::async(std::launch::async, [&] { return event(b, "slow").status; });
    while (probe.slowHandlers < 2) std::this_thread::yield();
    EXPECT_EQ(get(port, "/$/runtime.js").status, 200);
    EXPECT_EQ(event(c, "add").status, 200);
    EXPECT_EQ(text(c, "count"), "1");
    EXPECT_FALSE(startSession().empty());
    probe.releaseSlow.set_value();
    probe.releaseSlow = std::promise<void>();  // TearDown releases a fresh one
    EXPECT_EQ(slowA.get(), 200);
    EXPECT_EQ(slowB.get(), 200);
}

// Every worker and the one I/O thread that may run form code held: an event its form answers at
// once (an idle tick) is still answered, on the thread that read it; any other event waits.
TEST_F(WebServer, AnEventTheFormAnswersAtOnceIsServedWhileEveryWorkerIsHeld) {
    server.reset();
    // One worker and the one I/O thread make two places where form code can run, so two slow
    // events fill both.
    startServer([](web::ServerOptions& o) { o.workerThreads = 1; });
    // A session takes one request at a time, so each of the four events gets its own. Otherwise a
    // wait could come from a busy session and not from the lack of threads.
    std::string a = startSession(), b = startSession(), c = startSession(), d = startSession();
    auto slowA = std::async(std::launch::async, [&] { return event(a, "slow").status; });
    auto slowB = std::async(std::launch::async, [&] { return event(b, "slow").status; });
    while (probe.slowHandlers < 2) std::this_thread::yield();
    auto waiting = std::async(std::launch::async, [&] { return event(c, "add").status; });
    auto answered = std::async(std::launch::async, [&] { return event(d, "tick", "timer"); });
    // Generous: a tick that waited for a worker would wait for the release below.
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // A wait of zero only polls. It must stand before the release, while the handlers are held, to
    // show that the add is waiting.
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    probe.releaseSlow.set_value();
    probe.releaseSlow = std::promise<void>();  // TearDown releases a fresh one
    Reply tick = answered.get();
    EXPECT_EQ(tick.status, 200);
    EXPECT_EQ(json::serialize(tick.json()["changes"]), R"({"count":{"text":"1"}})");
    EXPECT_EQ(slowA.get(), 200);
    EXPECT_EQ(slowB.get(), 200);
    EXPECT_EQ(waiting.get(), 200);
    EXPECT_EQ(text(c, "count"), "1");
}

TEST_F(WebServer, StopEndsEverySession) {
    startSession();
    startSession();
    server->stop();
    EXPECT_EQ(server->sessionCount(), 0u);
    // Read without a waiting loop, because stop must return only after the forms are gone. After a
    // timeout the form may end later.
    EXPECT_EQ(probe.destroyed, 2);
    std::lock_guard lock(probe.mutex);
    EXPECT_EQ(probe.destroyingThreads.count(std::this_thread::get_id()), 0u);
}

TEST_F(WebServer, HostileRequestsGet4xxAndTheServerStaysUp) {
    const std::string head = "POST /$/event HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    // Each chunk holds hexadecimal 1000, that is 4096, bytes, so the body grows to 409,600 bytes.
    // With no declared length, the limit can only be noticed while reading.
    for (int i = 0; i < 100; ++i) chunked += "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
    chunked += "0\r\n\r\n";
    std::string manyHeaders = "GET /$/start HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 2000; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    manyHeaders += "\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    // In the first row a single byte follows the huge declared length, so the 413 must come from
    // the header alone, without waiting for a body that never arrives.
    const Case cases[] = {
        {"huge declared body", head + "Content-Length: 100000000\r\n\r\n{", 413},
        {"huge sent body", head + "Content-Length: 200000\r\n\r\n" + std::string(200000, ' '), 413},
        {"chunked body over the limit", chunked, 413},
        {"many headers", manyHeaders, 431},
        {"one huge header", "GET / HTTP/1.1\r\nX: " + std::string(100000, 'a') + "\r\n\r\n", 431},
        {"garbage request line", "\x01\x02 garbage\r\n\r\n", 400},
        {"bad chunk size", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"unknown path", "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"other method", "DELETE /$/start HTTP/1.1\r\nHost: x\r\n\r\n", 405},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webtest::raw(port, c.bytes).status, c.status) << c.what;
    }
    EXPECT_EQ(get(port, "/$/start").status, 200);
    EXPECT_EQ(get(port, "/$/runtime.js").status, 200);
}

TEST_F(WebServer, IdleConnectionsAreClosed) {
    server.reset();
    startServer([](web::ServerOptions& o) {
        o.idleTimeout = std::chrono::seconds(1);
        o.requestTimeout = std::chrono::seconds(1);
    });
    // The empty line that ends the headers is missing, so the server must give up waiting for its
    // client.
    EXPECT_TRUE(webtest::closedAfterIdle(port, "GET /$/start HTTP/1.1\r\nHost: x\r\n"));  // never finished
    EXPECT_EQ(get(port, "/$/start").status, 200);
    // The deadlines are the client's: handlers that take longer than both are still answered,
    // whether they ran on the thread that read them or on a worker.
    const std::string a = startSession(), b = startSession();
    auto slowA = std::async(std::launch::async, [&] { return event(a, "slow").status; });
    auto slowB = std::async(std::launch::async, [&] { return event(b, "slow").status; });
    while (probe.slowHandlers < 2) std::this_thread::yield();
    // Both handlers are already running here, and 2.5 seconds is more than twice either deadline.
    // A deadline that kept running during a handler would cut the connection before the reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    probe.releaseSlow.set_value();
    probe.releaseSlow = std::promise<void>();  // TearDown releases a fresh one
    EXPECT_EQ(slowA.get(), 200);
    EXPECT_EQ(slowB.get(), 200);
}

TEST_F(WebServer, ASecondServerOnThePortFails) {
    web::ServerOptions o;
    o.address = "127.0.0.1";
    o.port = port;
    web::Server second(o, [this] { return std::make_unique<TestForm>(probe); });
    EXPECT_THROW(second.start(), std::system_error);
    EXPECT_EQ(get(port, "/$/start").status, 200);
}

TEST_F(WebServer, ServesRegisteredFilesAndTheRuntime) {
    // The length of 6 is given because the bytes contain a zero, where a plain C string would end.
    server->addStaticFile("/img/logo.png", "image/png", std::string("\x89PNG\0x", 6));
    Reply r = get(port, "/img/logo.png");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "image/png");
    EXPECT_EQ(r.body, std::string("\x89PNG\0x", 6));
    EXPECT_EQ(get(port, "/$/runtime.css").status, 200);
    EXPECT_NE(get(port, "/$/runtime.js").body.find("SubmitClick"), std::string::npos);
}

TEST(WebServerStart, AFailingFormStartShowsItsErrorAsText) {
    web::ServerOptions o;
    o.address = "127.0.0.1";
    // Port 0 lets the system choose a free port, so the real one is asked for after start.
    o.port = 0;
    web::Server server(o, []() -> std::unique_ptr<web::Form> { throw std::runtime_error("no <database>"); });
    server.start();
    Reply r = get(server.port(), "/$/start");
    EXPECT_EQ(r.status, 500);
    // The message stands in an HTML attribute, so its angle brackets must arrive as entities and
    // not as markup.
    EXPECT_NE(r.body.find("data-error=\"no &lt;database&gt;\""), std::string::npos) << r.body;
    EXPECT_EQ(server.sessionCount(), 0u);
}

}  // namespace
