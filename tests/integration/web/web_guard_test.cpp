// What keeps the server usable on a shared network: caps on pages and connections, deadlines for
// requests, the Host and Origin a request may carry, and HTTP framing that cannot be smuggled.

#include "platform/web/host_check.h"
#include "web_fixture.h"

namespace {

using webtest::exchange;
using webtest::get;
using webtest::HeldConnection;
using webtest::Reply;
using webtest::send;
using webtest::WebServer;
namespace json = boost::json;
using namespace std::chrono_literals;

// Checks the limits from outside, with requests sent from different 127.0.0.x addresses so that
// one machine plays several clients.
class WebGuard : public WebServer {
  protected:
    void SetUp() override {}  // each test starts the server with its own caps
    // This is a real click on add: it raises count and also counts as use of the session, which
    // matters where the least recently used page is the one to go.
    bool alive(const std::string& session) const { return event(session, "add").status == 200; }
};

TEST_F(WebGuard, PagesPastTheAddressCapEndTheOldestNotSignedIn) {
    startServer([](web::ServerOptions& o) { o.maxSessionsPerAddress = 3; });
    const std::string mine = startSession("127.0.0.1");
    const std::string attendant = startSession("127.0.0.2");
    ASSERT_EQ(event(attendant, "signin").status, 200);
    const std::string older = startSession("127.0.0.2");
    clock.advance(1s);
    const std::string newer = startSession("127.0.0.2");
    clock.advance(1s);
    // A flood of page loads from one address keeps it at its cap (pages out of use make room).
    for (int i = 0; i < 10; ++i) {
        clock.advance(11s);
        EXPECT_EQ(send(port, {.target = "/$/start", .from = "127.0.0.2"}).status, 200);
        EXPECT_LE(server->sessionCount(), 4u);
    }
    EXPECT_FALSE(alive(older));
    EXPECT_FALSE(alive(newer));
    EXPECT_TRUE(alive(attendant));
    EXPECT_TRUE(alive(mine));  // another address's pages are not touched

    // With every page of the address signed in, one more is refused and nothing ends.
    const std::string a = startSession("127.0.0.3"), b = startSession("127.0.0.3"),
                      c = startSession("127.0.0.3");
    for (const auto& s : {a, b, c}) ASSERT_EQ(event(s, "signin").status, 200);
    Reply refused = send(port, {.target = "/$/start", .from = "127.0.0.3"});
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("data-error=\"the server holds as many pages as it may\""),
              std::string::npos);
    for (const auto& s : {a, b, c}) EXPECT_TRUE(alive(s));
}

TEST_F(WebGuard, PagesPastTheTotalCapEndTheLeastRecentlyUsedNotSignedIn) {
    startServer([](web::ServerOptions& o) { o.maxSessions = 4; });
    const std::string attendant = startSession("127.0.0.1");
    ASSERT_EQ(event(attendant, "signin").status, 200);
    const std::string idle = startSession("127.0.0.2");
    clock.advance(1s);
    const std::string ticking = startSession("127.0.0.3");
    const std::string third = startSession("127.0.0.4");
    clock.advance(15s);
    ASSERT_TRUE(alive(ticking));  // used just now
    ASSERT_TRUE(alive(third));
    const std::string fresh = startSession("127.0.0.5");
    EXPECT_FALSE(alive(idle));
    for (const auto& s : {attendant, ticking, third, fresh}) EXPECT_TRUE(alive(s));
    EXPECT_EQ(server->sessionCount(), 4u);

    for (const auto& s : {ticking, third, fresh}) ASSERT_EQ(event(s, "signin").status, 200);
    EXPECT_EQ(send(port, {.target = "/$/start", .from = "127.0.0.6"}).status, 503);
    EXPECT_EQ(server->sessionCount(), 4u);
    EXPECT_EQ(probe.created, 5);  // a refused page is never made
}

// A flood of new pages does not end a page in use (one that made a request in the last seconds:
// a key typed at its user window, a tick). Pages never used since their load give way first,
// then pages of an address holding two more than the newcomer's; with none, a new page is
// refused.
TEST_F(WebGuard, AFloodOfNewPagesEndsNoPageInUse) {
    startServer([](web::ServerOptions& o) { o.maxSessions = 4; });
    const std::string stale = startSession("127.0.0.5");
    ASSERT_TRUE(alive(stale));
    clock.advance(20s);
    const std::string typing = startSession("127.0.0.2");
    const std::string other = startSession("127.0.0.6"), spare = startSession("127.0.0.6");
    for (const auto& s : {other, spare}) ASSERT_TRUE(alive(s));
    clock.advance(3s);
    ASSERT_TRUE(alive(typing));  // a key typed in its user window
    clock.advance(1s);
    // Loaded and never used, the flood's pages give way to each other; the pages in use stay.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(send(port, {.target = "/$/start", .from = i % 2 ? "127.0.0.3" : "127.0.0.4"}).status, 200);
    EXPECT_FALSE(alive(stale));
    for (const auto& s : {typing, other, spare}) EXPECT_TRUE(alive(s));
    // Pages that fetch their forms are in use too; then the address holding two pages gives way
    // to a new address, and with one page in use per address a new page is refused.
    const std::string flooding = startSession("127.0.0.3");
    ASSERT_TRUE(alive(flooding));
    const std::string newcomer = startSession("127.0.0.7");
    ASSERT_TRUE(alive(newcomer));
    EXPECT_NE(alive(other), alive(spare));
    Reply refused = send(port, {.target = "/$/start", .from = "127.0.0.8"});
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("data-error=\"the server holds as many pages as it may\""),
              std::string::npos);
    for (const auto& s : {typing, flooding, newcomer}) EXPECT_TRUE(alive(s));
    EXPECT_EQ(server->sessionCount(), 4u);
    // Out of use, a page at its user window makes room again.
    clock.advance(11s);
    EXPECT_EQ(send(port, {.target = "/$/start", .from = "127.0.0.8"}).status, 200);
    EXPECT_EQ(server->sessionCount(), 4u);
}

// One address may open a few pages at once, then one per interval; other addresses are not held.
TEST_F(WebGuard, NewPagesOfAnAddressAreRateLimited) {
    startServer([](web::ServerOptions& o) {
        o.pageBurst = 3;
        o.pageInterval = 1000ms;
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(send(port, {.target = "/$/start", .from = "127.0.0.8"}).status, 200);
    Reply refused = send(port, {.target = "/$/start", .from = "127.0.0.8"});
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("data-error=\"too many new pages from this address"), std::string::npos)
        << refused.body;
    EXPECT_EQ(send(port, {.target = "/$/start", .from = "127.0.0.9"}).status, 200);
    clock.advance(1s);
    EXPECT_EQ(send(port, {.target = "/$/start", .from = "127.0.0.8"}).status, 200);
    EXPECT_EQ(send(port, {.target = "/$/start", .from = "127.0.0.8"}).status, 503);
    EXPECT_EQ(probe.created, 5);  // a refused page is never made
}

// A page's session answers only the address that opened it: its id seen on another machine is
// worth nothing there (that machine is told the page ended), and the page itself goes on.
TEST_F(WebGuard, APageAnswersOnlyTheAddressThatOpenedIt) {
    startServer();
    const std::string s = startSession("127.0.0.2");
    for (const char* target : {"/$/event", "/$/form"}) {
        const std::string body = json::serialize(
            json::object{{"session", s}, {"control", "add"}, {"event", "click"}, {"params", json::object{}}});
        Reply stolen = send(port, {.method = "POST", .target = target, .body = body, .from = "127.0.0.3"});
        EXPECT_EQ(stolen.status, 404) << target;
        EXPECT_TRUE(stolen.json().contains("ended")) << target;
    }
    EXPECT_TRUE(alive(s));
    EXPECT_EQ(text(s, "count"), "1");
}

TEST_F(WebGuard, APageIsRefusedWhenMemoryIsShort) {
    // A reserve that no machine can meet, so the memory check fails whatever the test runs on.
    startServer([](web::ServerOptions& o) { o.pageMemoryReserve = 1ull << 62; });
    Reply r = get(port, "/$/start");
    EXPECT_EQ(r.status, 503);
    EXPECT_NE(r.body.find("data-error=\"the server is short of memory"), std::string::npos) << r.body;
    EXPECT_EQ(probe.created, 0);
    // The shortage stops new pages, not static files.
    EXPECT_EQ(get(port, "/$/runtime.js").status, 200);
}

TEST_F(WebGuard, ConnectionsPastTheCapsAreRefusedOrStalledAndIdleOnesGiveWay) {
    startServer([](web::ServerOptions& o) {
        o.workerThreads = 8;
        o.maxConnectionsPerAddress = 3;
        o.maxConnections = 5;
    });
    const std::string page = startSession("127.0.0.1");
    std::vector<HeldConnection> held;
    for (int i = 0; i < 3; ++i) held.emplace_back(port, "127.0.0.2");
    HeldConnection overAddress(port, "127.0.0.2", "");
    EXPECT_EQ(overAddress.received(5).substr(0, 12), "HTTP/1.1 503");
    // Other addresses still get in, up to the total.
    EXPECT_EQ(event(page, "add").status, 200);
    std::this_thread::sleep_for(200ms);  // the server sees that request's connection close
    held.emplace_back(port, "127.0.0.3");
    held.emplace_back(port, "127.0.0.4");
    // At the total, the oldest connection still without a whole request makes room for a new one.
    EXPECT_EQ(event(page, "add").status, 200);
    EXPECT_EQ(held.front().received(5), "");  // closed without an answer
    for (std::size_t i = 1; i < held.size(); ++i) EXPECT_TRUE(held[i].stillOpen()) << i;
    EXPECT_EQ(text(page, "count"), "2");

    // Kept-alive connections idle between requests give way too, the longest idle first (idle
    // browsers of many addresses must not lock everyone out); only connections busy with a
    // request are never made to give way, so with all of them busy a new one is refused.
    held.clear();
    std::this_thread::sleep_for(200ms);
    const std::string request = "GET /$/runtime.css HTTP/1.1\r\nHost: x\r\n\r\n";
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
        held.emplace_back(port, from, request);
        ASSERT_EQ(held.back().received(1).substr(0, 12), "HTTP/1.1 200");
        std::this_thread::sleep_for(20ms);
    }
    std::vector<HeldConnection> newer;
    for (const char* from : {"127.0.0.7", "127.0.0.8"}) {
        newer.emplace_back(port, from, request);
        EXPECT_EQ(newer.back().received(1).substr(0, 12), "HTTP/1.1 200") << from;
    }
    EXPECT_FALSE(held[0].stillOpen());
    EXPECT_FALSE(held[1].stillOpen());
    for (auto& n : newer) EXPECT_TRUE(n.stillOpen());
    for (std::size_t i = 2; i < held.size(); ++i) EXPECT_TRUE(held[i].stillOpen()) << i;

    held.clear();
    newer.clear();
    std::this_thread::sleep_for(200ms);
    // Five pages of five addresses each wait in a slow handler: no connection may give way.
    // The pages are opened first: a page's own connection, still finishing its answer when the
    // next address's click came, would be one more busy connection than the case means.
    std::vector<std::pair<std::string, std::string>> pages;
    for (int i = 2; i <= 6; ++i) {
        const std::string from = "127.0.0." + std::to_string(i);
        pages.emplace_back(from, startSession(from));
    }
    std::this_thread::sleep_for(200ms);
    std::vector<std::future<Reply>> busy;
    for (const auto& page_of : pages) {
        const std::string from = page_of.first;
        const std::string body = json::serialize(json::object{{"session", page_of.second},
                                                              {"control", "slow"},
                                                              {"event", "click"},
                                                              {"params", json::object{}}});
        busy.push_back(std::async(std::launch::async, [this, from, body] {
            return send(port, {.method = "POST", .target = "/$/event", .body = body, .from = from});
        }));
    }
    for (int i = 0; i < 250 && probe.slowHandlers < 5; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(probe.slowHandlers, 5);
    HeldConnection overTotal(port, "127.0.0.8", "GET /$/runtime.css HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(overTotal.received(5).substr(0, 12), "HTTP/1.1 503");
    probe.releaseSlow.set_value();
    for (auto& b : busy) EXPECT_EQ(b.get().status, 200);
    probe.releaseSlow = {};  // the fixture's end releases a fresh one
    probe.released = probe.releaseSlow.get_future().share();

    // Closed connections give their places back.
    held.clear();
    Reply r;
    for (int i = 0; i < 50 && r.status != 200; ++i) {
        std::this_thread::sleep_for(20ms);
        r = send(port, {.target = "/$/runtime.css", .from = "127.0.0.2"});
    }
    EXPECT_EQ(r.status, 200);
}

TEST_F(WebGuard, AStalledRequestIsCutAtTheRequestDeadlineNotTheIdleTimeout) {
    startServer([](web::ServerOptions& o) {
        // The two limits lie far apart, so the 15 s bound below shows which of them closed the
        // connection.
        o.requestTimeout = 1s;
        o.idleTimeout = 60s;
    });
    struct Case {
        const char* what;
        std::string bytes;
    };
    // One case for each stage at which a request can stall. The last declares 100 bytes of body
    // and sends one, so the server is left waiting for the other 99.
    const Case cases[] = {
        {"nothing sent", ""},
        {"headers never finished", "GET /$/start HTTP/1.1\r\nHost: x\r\n"},
        {"body never finished", "POST /$/event HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{"},
    };
    for (const Case& c : cases) {
        HeldConnection conn(port, "127.0.0.2", c.bytes);
        const auto started = std::chrono::steady_clock::now();
        // The result is dropped because only the time until the close matters. The 20 lies above
        // the 15 s bound, so a connection left open fails the check.
        conn.received(20);
        // Well short of the idle timeout: the deadline for a request closed it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << c.what;
    }
    // Between requests the idle timeout holds: a keep-alive connection outlives the deadline.
    HeldConnection keep(port, "127.0.0.2", "GET /$/runtime.css HTTP/1.1\r\nHost: x\r\n\r\n");
    // Past the 1 s request deadline and far below the 60 s idle timeout.
    std::this_thread::sleep_for(2500ms);
    // Asking for a close ends the stream after the second answer. The first has not been read yet,
    // so received returns both in one string.
    keep.write("GET /$/runtime.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string both = keep.received(5);
    int answers = 0;
    for (auto pos = both.find("HTTP/1.1 200"); pos != std::string::npos;
         pos = both.find("HTTP/1.1 200", pos + 1))
        ++answers;
    EXPECT_EQ(answers, 2);
}

TEST_F(WebGuard, OnlyThisServersNamesAndItsOwnPagesOrigin) {
    // The server's own address and localhost are not in this list, yet the cases below expect them
    // to be accepted.
    startServer([](web::ServerOptions& o) { o.allowedHosts = {"kiosk.lan", "192.168.7.7", "fe80::1"}; });
    const std::string self = "127.0.0.1:" + std::to_string(port);
    struct HostCase {
        std::string host;
        int status;
    };
    const HostCase hosts[] = {
        {self, 200},
        {"127.0.0.1", 200},
        {"localhost:" + std::to_string(port), 200},
        {"KIOSK.LAN:8888", 200},
        {"kiosk.lan.", 200},
        {"192.168.7.7", 200},
        {"[fe80::1]:8888", 200},
        {"evil.example:" + std::to_string(port), 421},
        {"kiosk.lan.evil.example", 421},
        {"127.0.0.2", 421},
        {"127.0.0.1@evil.example", 421},
        {"", 421},
    };
    for (const auto& c : hosts) {
        // Tried on a static file and on a page load, as the check must not depend on the path.
        EXPECT_EQ(send(port, {.target = "/$/runtime.css", .host = c.host}).status, c.status) << c.host;
        EXPECT_EQ(send(port, {.target = "/$/start", .host = c.host}).status, c.status) << c.host;
    }

    const std::string s = startSession();
    ASSERT_FALSE(s.empty());
    const std::string body =
        json::serialize(json::object{{"session", s}, {"control", "add"}, {"event", "click"}});
    struct OriginCase {
        std::string origin;  // empty: no Origin header
        int status;
    };
    // An origin is compared with the Host of the same request, including scheme and port, not with
    // the list of allowed names. That is why localhost passes above as a host and fails here as an
    // origin.
    const OriginCase origins[] = {
        {"", 200},
        {"http://" + self, 200},
        {"http://localhost:" + std::to_string(port), 403},  // the same server under another name
        {"http://evil.example", 403},
        {"http://127.0.0.1:1", 403},
        {"https://" + self, 403},
        {"null", 403},
    };
    int accepted = 0;
    for (const auto& c : origins) {
        webtest::Request r{.method = "POST", .target = "/$/event", .body = body, .host = self};
        // An empty origin leaves the header out altogether, which is accepted, unlike the literal
        // "null".
        if (!c.origin.empty()) r.headers.push_back({"Origin", c.origin});
        const int status = send(port, r).status;
        EXPECT_EQ(status, c.status) << c.origin;
        // Adds 1 for each 200. With this table it ends at 2, and count must agree, which shows
        // that the refused clicks did not reach the handler.
        accepted += status == 200;
    }
    EXPECT_EQ(text(s, "count"), std::to_string(accepted));
}

TEST_F(WebGuard, WithoutAListAnyHostIsServedButAForeignOriginIsNot) {
    startServer();
    EXPECT_EQ(send(port, {.target = "/$/start", .host = "anything.example"}).status, 200);
    const std::string s = startSession();
    webtest::Request r{
        .method = "POST",
        .target = "/$/event",
        .body = json::serialize(json::object{{"session", s}, {"control", "add"}, {"event", "click"}}),
        .headers = {{"Origin", "http://evil.example"}}};
    EXPECT_EQ(send(port, r).status, 403);
    // The click was stopped before the handler, not merely answered with an error.
    EXPECT_EQ(text(s, "count"), "0");
}

TEST_F(WebGuard, NoPageMayBeFramed) {
    startServer();
    // A page, a static file and an error reply: the headers have to be on all three kinds.
    for (const char* target : {"/$/start", "/$/runtime.js", "/nothing"}) {
        Reply r = get(port, target);
        EXPECT_EQ(r.headers["content-security-policy"], "frame-ancestors 'none'") << target;
        EXPECT_EQ(r.headers["x-frame-options"], "DENY") << target;
    }
}

TEST_F(WebGuard, ATransferCodingNotEndingInChunkedEndsTheConnection) {
    startServer();
    // Follows the bad request on the same connection. A server that took the first request to have
    // no body would read these bytes as a second one.
    const std::string smuggled = "GET /$/start HTTP/1.1\r\nHost: x\r\n\r\n";
    // HTTP marks the end of such a request body only when chunked is the last coding. In all three
    // cases the end cannot be known, so nothing after the headers can be read reliably.
    for (const std::string coding : {"gzip", "chunked, gzip", "identity"}) {
        for (const std::string method : {"POST /$/event", "GET /$/runtime.css"}) {
            bool closed = false;
            auto replies = exchange(
                port, method + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + coding + "\r\n\r\n" + smuggled,
                0, &closed);
            // A second reply would mean that the trailing bytes had been served as a request.
            ASSERT_EQ(replies.size(), 1u) << method << " / " << coding;
            EXPECT_EQ(replies[0].status, 400);
            EXPECT_TRUE(closed);
        }
    }
    // The trailing request asks for a page, so a session here would show that it got through even
    // without a visible reply.
    EXPECT_EQ(server->sessionCount(), 0u);
    EXPECT_EQ(probe.created, 0);
}

TEST_F(WebGuard, HeadAnswersAsGetWithoutTheBody) {
    startServer();
    const std::string js = get(port, "/$/runtime.js").body;
    bool closed = false;
    // Three requests go out at once on one connection. The 2 matches the two leading HEAD
    // requests, whose replies may declare a length but carry no body to read.
    auto replies = exchange(port,
                            "HEAD /$/runtime.js HTTP/1.1\r\nHost: x\r\n\r\n"
                            "HEAD /nothing HTTP/1.1\r\nHost: x\r\n\r\n"
                            "GET /$/runtime.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                            2, &closed);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].status, 200);
    // The length must be that of the body a GET returns, although no body follows.
    EXPECT_EQ(replies[0].headers["content-length"], std::to_string(js.size()));
    EXPECT_EQ(replies[0].contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(replies[1].status, 404);
    // The next response starts right after the headers: no body was sent for either.
    EXPECT_EQ(replies[2].status, 200);
    EXPECT_EQ(replies[2].contentType, "text/css; charset=utf-8");

    replies = exchange(port, "HEAD /$/start HTTP/1.1\r\nHost: x\r\n\r\n", 1, &closed);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 200);
    EXPECT_EQ(replies[0].contentType, "text/html; charset=utf-8");
    EXPECT_EQ(server->sessionCount(), 0u);  // headers only: no page is made for them
}

// Calls the two checks directly, without a server, to cover spellings that are awkward to send as
// requests.
TEST(HostCheck, NamesAndOrigins) {
    using web::detail::hostAllowed;
    using web::detail::sameOrigin;
    const std::vector<std::string> allowed{"kiosk", "10.0.0.5", "::1"};
    struct HostCase {
        const char* host;
        const char* local;
        bool ok;
    };
    const HostCase hosts[] = {
        {"kiosk", "", true},
        {"Kiosk:80", "", true},
        {"10.0.0.5:8888", "", true},
        {"[::1]:8888", "", true},
        {"::1", "", false},
        {"10.0.0.6", "", false},
        {"10.0.0.6", "10.0.0.6", true},
        {"kiosk:", "", false},
        {"kiosk:88888888", "", false},
        {"kiosk/x", "", false},
        {"kiosk evil", "", false},
        {"", "", false},
    };
    for (const auto& c : hosts) EXPECT_EQ(hostAllowed(c.host, allowed, c.local), c.ok) << c.host;
    struct OriginCase {
        const char* origin;
        const char* host;
        bool same;
    };
    const OriginCase origins[] = {
        {"http://kiosk:8888", "kiosk:8888", true},   {"http://KIOSK:8888", "kiosk:8888", true},
        {"http://kiosk", "kiosk:80", true},          {"http://kiosk:8888", "kiosk", false},
        {"http://other:8888", "kiosk:8888", false},  {"null", "kiosk:8888", false},
        {"http://kiosk:8888/", "kiosk:8888", false}, {"ftp://kiosk:8888", "kiosk:8888", false},
    };
    for (const auto& c : origins) EXPECT_EQ(sameOrigin(c.origin, c.host), c.same) << c.origin;
}

}  // namespace
