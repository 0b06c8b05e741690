// The login as the browser meets it over HTTP: crafted events are refused while the user window
// is open, and the users' codes never reach the page.

#include "session_fixture.h"
#include "tests/integration/session/kiosk_server.h"
#include "tests/integration/web/http_client.h"

#include <boost/json.hpp>

#include <regex>

namespace session_test {
namespace {

namespace json = boost::json;

// Runs the login through a real server and socket instead of calling the page's object, so status
// codes and reply bodies are what a browser would get. Requests go through checked(), which makes
// each one a test for leaked codes as well.
class LoginHttpTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The users must exist before a page is opened: without users the user window stays closed
        // and nothing would be refused. Both codes begin with "Kvd-", the text checked() looks
        // for, so a further user's code needs that prefix too.
        add_user(1, "Μαρία", "Kvd-8e1f");
        add_user(2, "Γιώργος", "Kvd-77aa");
        server = std::make_unique<KioskServer>(program_file);
        port = server->port();
    }
    void TearDown() override {
        // The server goes first, because its pages work on the installation that the base fixture
        // made.
        server.reset();
        SessionTest::TearDown();
    }

    // Every reply is checked: no code of a user may be in it.
    webtest::Reply checked(webtest::Reply r) {
        // The search is case-sensitive: the mistyped "kvd-8e1f" would not count as a leak, the
        // real code would.
        EXPECT_EQ(r.body.find("Kvd-"), std::string::npos) << r.body;
        return r;
    }
    std::string start_page() {
        webtest::Reply r = checked(webtest::get(port, "/$/start"));
        std::smatch m;
        if (!std::regex_search(r.body, m, std::regex("data-session=\"([0-9a-f]{32})\""))) {
            ADD_FAILURE() << "no session in the page";
            return {};
        }
        // The match points into r.body, so it is copied out as a string before r goes.
        return m[1];
    }
    std::string whole_form(const std::string& session) {
        webtest::Reply r =
            checked(webtest::post(port, "/$/form", json::serialize(json::object{{"session", session}})));
        EXPECT_EQ(r.status, 200);
        return r.body;
    }
    webtest::Reply event(const std::string& session, const std::string& control, const std::string& kind,
                         json::object fields = {}, json::object params = {}) {
        json::object o{{"session", session},
                       {"control", control},
                       {"event", kind},
                       {"params", params},
                       {"fields", fields}};
        return checked(webtest::post(port, "/$/event", json::serialize(o)));
    }
    // The plate field's text as the whole form gives it.
    std::string plate(const std::string& session) {
        // Asks for the form anew, so the answer is the server's own state and not what an event's
        // reply reported.
        const json::value reply = json::parse(whole_form(session));
        for (const auto& c : reply.at("form").at("controls").as_array())
            if (c.as_object().at("name") == "pinakida")
                return json::value_to<std::string>(c.as_object().at("text"));
        ADD_FAILURE() << "no plate field";
        return {};
    }

    std::unique_ptr<KioskServer> server;
    uint16_t port = 0;
};

TEST_F(LoginHttpTest, CraftedEventsAreRefusedUntilTheLoginAndTheCodesNeverReachThePage) {
    const std::string session = start_page();
    const std::string page = whole_form(session);
    EXPECT_NE(page.find("Γιώργος"), std::string::npos);

    // Sent with each crafted event: if a refused event still stored its fields, the plate would no
    // longer be empty after the loop.
    const json::object plate_field{{"pinakida", "ABE1234"}};
    struct Crafted {
        const char* control;
        const char* kind;
        json::object params;
    };
    const Crafted crafted[] = {{"kataxvrhsh", "click", {}},
                               {"IWButton3", "click", {}},
                               {"pinakida", "keydown", {{"which", 65}}},
                               {"pinakida", "submit", {}},
                               {"allaghxrhsth", "click", {}}};
    for (const Crafted& c : crafted) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(event(session, c.control, c.kind, plate_field, c.params).status, 409);
    }
    EXPECT_EQ(plate(session), "");

    // Wrong only in the case of its first letter. The event itself is allowed, hence 200; that the
    // login failed shows in the 409 of the next click.
    EXPECT_EQ(event(session, "IWButton25", "click", {{"password", "kvd-8e1f"}}).status, 200);
    EXPECT_EQ(event(session, "IWButton3", "click").status, 409);
    // Enter (13) with the code of user 1, who is chosen at the start. A single mistake sets no
    // lock, so the right code is accepted at once.
    EXPECT_EQ(event(session, "password", "keydown", {{"password", "Kvd-8e1f"}}, {{"which", 13}}).status, 200);
    EXPECT_EQ(event(session, "IWButton3", "click").status, 200);
    // Exactly one "A": the earlier refused clicks on the same key left nothing behind.
    EXPECT_EQ(plate(session), "A");
}

}  // namespace
}  // namespace session_test
