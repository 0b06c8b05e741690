// Tests drive the kiosk through the fixture; pages drive it over HTTP. The same event must leave
// the same page both ways: here a list row that comes with each kind of event, where the kinds
// differ in whether the row becomes the list's choice and whether a handler runs.

#include "session_fixture.h"
#include "tests/integration/session/kiosk_server.h"
#include "tests/integration/web/http_client.h"

#include <boost/json.hpp>

#include <regex>

namespace session_test {
namespace {

namespace json = boost::json;

struct Case {
    const char* kind;
    bool chooses;       // the row sent becomes the list's choice
    const char* plate;  // what the plate field then holds (the click handler takes the row's plate)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.kind;
}

// What a page shows after the event.
struct Seen {
    int selected = -2;
    QString plate;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{selected " << s.selected << ", plate '" << s.plate.toStdString() << "'}";
}

class EventPathsTest : public SessionTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        const QDateTime now = QDateTime::currentDateTime();
        add_stay("ABE1111", now.addSecs(-3600));
        add_stay("BEZ2222", now.addSecs(-1800));
        add_stay("ZHK3333", now.addSecs(-600));
        server = std::make_unique<KioskServer>(program_file);
        port = server->port();
    }
    void TearDown() override {
        server.reset();
        SessionTest::TearDown();
    }

    std::string start_page() {
        const webtest::Reply r = webtest::get(port, "/$/start");
        std::smatch m;
        if (!std::regex_search(r.body, m, std::regex("data-session=\"([0-9a-f]{32})\""))) {
            ADD_FAILURE() << "no session in the page";
            return {};
        }
        return m[1];
    }
    int event(const std::string& session, const std::string& control, const std::string& kind,
              json::object params = {}) {
        const json::object o{{"session", session}, {"control", control}, {"event", kind}, {"params", params}};
        return webtest::post(port, "/$/event", json::serialize(o)).status;
    }
    // The list's choice and the plate field as the whole form gives them to the page.
    Seen seen_over_http(const std::string& session) {
        const webtest::Reply r =
            webtest::post(port, "/$/form", json::serialize(json::object{{"session", session}}));
        EXPECT_EQ(r.status, 200) << r.body;
        Seen s;
        const json::value reply = json::parse(r.body);
        for (const auto& c : reply.at("form").at("controls").as_array()) {
            const json::object& o = c.as_object();
            if (o.at("name") == "listapin") s.selected = static_cast<int>(o.at("selected").as_int64());
            if (o.at("name") == "pinakida")
                s.plate = QString::fromStdString(json::value_to<std::string>(o.at("text")));
        }
        return s;
    }

    std::unique_ptr<KioskServer> server;
    uint16_t port = 0;
};

TEST_P(EventPathsTest, AListRowSentWithAnEventActsAlikeThroughTheFixtureAndOverHttp) {
    const Case& c = GetParam();
    start();
    tick();
    const auto& list = form->control("listapin");
    ASSERT_EQ(list.items().size(), 3);
    ASSERT_EQ(list.selected(), 2);  // the newest stay, before any event
    const QString oldest = list.itemKeys()[0];
    const Seen expected{c.chooses ? 0 : 2, QString::fromLatin1(c.plate)};

    send("listapin", c.kind, {}, 0, oldest);
    EXPECT_EQ((Seen{list.selected(), text("pinakida")}), expected) << "through the fixture";

    const std::string session = start_page();
    ASSERT_EQ(event(session, "IWTimer1", "timer"), 200);
    ASSERT_EQ(event(session, "listapin", c.kind, {{"value", oldest.toStdString()}}), 200);
    EXPECT_EQ(seen_over_http(session), expected) << "over HTTP";
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventPathsTest,
                         ::testing::Values(Case{"keydown", false, ""}, Case{"click", true, "ABE1111"},
                                           Case{"change", true, ""}, Case{"submit", true, ""}),
                         [](const ::testing::TestParamInfo<Case>& case_info) {
                             return std::string(case_info.param.kind);
                         });

}  // namespace
}  // namespace session_test
