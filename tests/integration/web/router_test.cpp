// The router on its own: requests in, answers or work out, with no socket anywhere.

#include "platform/web/router.h"

#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <regex>

namespace {

using web::detail::http::status;
using web::detail::http::verb;

// The smallest form whose state shows whether an event ran: each click on "add" reads the label as
// a number and writes it back one higher, so "0" becomes "1". The handler holds this form's
// address, so the form must stay where it was made.
class CountForm : public web::Form {
  public:
    CountForm() : web::Form("Count") {
        add(web::Kind::Label, "count", "", QRect(0, 0, 50, 20)).setText("0");
        add(web::Kind::Button, "add", "", QRect(0, 30, 50, 20));
        on("add", web::EventKind::Click, [this](const web::Event&) {
            control("count").setText(QString::number(control("count").text().toInt() + 1));
        });
    }
};

// Calls the router directly with hand-made requests and runs any work on the test's own thread.
// The pool is there because start() asks for an executor.
class RouterTest : public ::testing::Test {
  protected:
    // Members are built in the order they are declared, so sessions_ exists by the time router_
    // receives it.
    RouterTest() : sessions_(web::detail::PageLimits{}), router_(options(), pages(), sessions_) {}
    ~RouterTest() override {
        // Sessions close first, then join waits for whatever still runs on the pool, while the
        // registry and router are still alive.
        sessions_.close();
        pool_.join();
    }

    static web::ServerOptions options() {
        web::ServerOptions o;
        // Requests here name the host "kiosk:8888" and are accepted, so the port takes no part in
        // the match.
        o.allowedHosts = {"kiosk"};
        return o;
    }
    static std::map<std::string, web::FormFactory> pages() {
        return {{"/$/start", [] { return std::make_unique<CountForm>(); }}};
    }

    // Stands in for what a connection would fill in, including both addresses. A test that wants a
    // request to count as HTTPS sets `secure` on the result.
    static web::detail::Request request(verb method, const std::string& target, const std::string& body = {},
                                        const std::string& peer = "10.0.0.5") {
        web::detail::Request r;
        r.message.method(method);
        r.message.target(target);
        r.message.version(11);
        r.message.set(web::detail::http::field::host, "kiosk:8888");
        r.message.body() = body;
        r.message.prepare_payload();
        r.peer = peer;
        r.local = "10.0.0.1";
        return r;
    }

    // The answer, made by running the work where the request leads to work.
    static web::detail::Response answer(web::detail::Routed routed) {
        // A routed request carries either a finished answer or work that produces one; work is
        // called only when there is no answer.
        if (routed.answer) return std::move(*routed.answer);
        return routed.work();
    }

    // A page loaded from the peer: its session id, read off the start page.
    std::string loadPage(const std::string& peer = "10.0.0.5") {
        // Creating the page is work, so the router must not answer by itself here. The body is
        // kept in a named string because the match points into it. If no id is found, the result
        // is "", which callers have to check.
        auto routed = router_.route(request(verb::get, "/$/start", {}, peer));
        EXPECT_FALSE(routed.answer);
        const auto page = answer(std::move(routed));
        EXPECT_EQ(page.result(), status::ok);
        std::smatch m;
        const std::string body = page.body();
        EXPECT_TRUE(std::regex_search(body, m, std::regex(R"re(data-session="([0-9a-f]{32})")re")));
        return m[1];
    }

    // The id is inserted without JSON escaping, which suits ids made of hex digits.
    static std::string click(const std::string& session) {
        return R"({"session":")" + session + R"(","control":"add","event":"click","params":{},"fields":{}})";
    }

    boost::asio::thread_pool pool_{1};
    web::detail::SessionRegistry sessions_;
    web::detail::Router router_;
};

TEST_F(RouterTest, RequestsWithoutAPageAreAnsweredAtOnce) {
    router_.start(pool_.get_executor(), false);
    struct Case {
        const char* what;
        verb method;
        std::string target, host, origin, body;
        status want;
    };
    // Well formed, but belonging to no session. Sent with a foreign origin it gets "forbidden"
    // rather than "not found", which shows that the origin is checked before the session is looked
    // up.
    const std::string stranger = click("0123456789abcdef0123456789abcdef");
    const Case cases[] = {
        {"the runtime", verb::get, "/$/runtime.js", "kiosk:8888", "", "", status::ok},
        {"an unknown file", verb::get, "/nothing", "kiosk:8888", "", "", status::not_found},
        {"an unknown method", verb::put, "/$/start", "kiosk:8888", "", "", status::method_not_allowed},
        {"a foreign host name", verb::get, "/$/start", "evil.example", "", "", status::misdirected_request},
        {"another site's page", verb::post, "/$/event", "kiosk:8888", "http://evil.example", stranger,
         status::forbidden},
        {"a broken body", verb::post, "/$/event", "kiosk:8888", "", "{", status::bad_request},
        {"a session never made", verb::post, "/$/event", "kiosk:8888", "", stranger, status::not_found},
    };
    // An empty origin sends no Origin header at all. The assertion on the answer stops the test
    // before an empty one would be dereferenced.
    for (const Case& c : cases) {
        auto r = request(c.method, c.target, c.body);
        r.message.set(web::detail::http::field::host, c.host);
        if (!c.origin.empty()) r.message.set(web::detail::http::field::origin, c.origin);
        auto routed = router_.route(std::move(r));
        ASSERT_TRUE(routed.answer) << c.what;
        EXPECT_EQ(routed.answer->result(), c.want) << c.what;
        EXPECT_FALSE(routed.session) << c.what;
    }
    EXPECT_EQ(sessions_.size(), 0u);
}

TEST_F(RouterTest, APageLoadMakesASessionWhoseEventsRunInItsTurnForItsAddressOnly) {
    router_.start(pool_.get_executor(), false);
    const std::string session = loadPage();
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(sessions_.size(), 1u);

    auto routed = router_.route(request(verb::post, "/$/event", click(session)));
    ASSERT_FALSE(routed.answer);
    ASSERT_TRUE(routed.session);
    EXPECT_EQ(routed.session->id, session);
    const auto reply = routed.work();
    EXPECT_EQ(reply.result(), status::ok);
    EXPECT_NE(reply.body().find(R"("text":"1")"), std::string::npos) << reply.body();

    // The same id from another machine finds nothing.
    auto elsewhere = router_.route(request(verb::post, "/$/event", click(session), "10.0.0.9"));
    ASSERT_TRUE(elsewhere.answer);
    EXPECT_EQ(elsewhere.answer->result(), status::not_found);
    EXPECT_NE(elsewhere.answer->body().find(R"("ended":true)"), std::string::npos);
}

TEST_F(RouterTest, WhereOnlyHttpsIsTakenAPlainPageMovesAndNothingElseActs) {
    router_.start(pool_.get_executor(), true);
    auto page = router_.route(request(verb::get, "/$/start?gate=1"));
    ASSERT_TRUE(page.answer);
    EXPECT_EQ(page.answer->result(), status::permanent_redirect);
    // Host, port, path and query all carry over; only the scheme changes.
    EXPECT_EQ(page.answer->at(web::detail::http::field::location), "https://kiosk:8888/$/start?gate=1");

    // An event is refused, not redirected. The id is unknown, so "forbidden" instead of "not
    // found" shows that the scheme is judged before the session.
    auto event = router_.route(request(verb::post, "/$/event", click("0123456789abcdef0123456789abcdef")));
    ASSERT_TRUE(event.answer);
    EXPECT_EQ(event.answer->result(), status::forbidden);

    auto secure = request(verb::get, "/$/start");
    secure.secure = true;
    EXPECT_FALSE(router_.route(std::move(secure)).answer);
    EXPECT_EQ(sessions_.size(), 0u);  // no work ran: the page is not made yet
}

}  // namespace
