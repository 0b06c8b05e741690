// An event carried out on a form in the test's hands and the same event posted to the server
// must end alike: the refusal, the selection the event brings and whether the handler ran.

#include "platform/web/event_pipeline.h"
#include "web_fixture.h"

namespace webtest {
namespace {

struct Case {
    const char* name;
    const char* control;
    web::EventKind kind;
    const char* value;
    // What either path must leave: the status, the list's and the combo box's choice, and how
    // many handlers ran.
    int status;
    int listSelected;
    const char* comboKey;
    int handled;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct Outcome {
    int status = 0;
    int listSelected = -2;
    std::string comboKey;
    int handled = -1;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "{status " << o.status << ", list " << o.listSelected << ", combo '" << o.comboKey << "', handled "
        << o.handled << "}";
}

class EventPaths : public WebServer, public ::testing::WithParamInterface<Case> {};

TEST_P(EventPaths, AFormInHandAndAPostedEventEndAlike) {
    const Case& c = GetParam();
    const Outcome expected{c.status, c.listSelected, c.comboKey, c.handled};

    Probe localProbe;
    TestForm local(localProbe);
    const web::EventReply reply = web::handleEvent(
        local, web::EventRequest{web::Event{c.control, c.kind, 0, QString::fromLatin1(c.value)}, {}});
    const Outcome inHand{reply.refused ? 409 : 200, local.control("list").selected(),
                         local.control("combo").selectedKey().toStdString(),
                         local.control("count").text().toInt()};
    EXPECT_EQ(inHand, expected) << "form in hand";

    const std::string s = startSession();
    const int status = event(s, c.control, web::wireName(c.kind), {{"value", c.value}}).status;
    auto f = form(s);
    const Outcome posted{status, static_cast<int>(f["list"]["selected"].as_int64()),
                         std::string(f["combo"]["selectedKey"].as_string()),
                         std::stoi(std::string(f["count"]["text"].as_string()))};
    EXPECT_EQ(posted, expected) << "posted";
}

// The list (rows "a", "b", by index) counts clicks; the combo box (keys "1", "4") counts changes.
INSTANTIATE_TEST_SUITE_P(
    Selections, EventPaths,
    ::testing::Values(
        Case{"listKeydownKeepsTheChoice", "list", web::EventKind::KeyDown, "1", 200, -1, "", 0},
        Case{"listClickChoosesAndRunsTheHandler", "list", web::EventKind::Click, "1", 200, 1, "", 1},
        Case{"listSubmitChoosesWithoutAHandler", "list", web::EventKind::Submit, "1", 200, 1, "", 0},
        Case{"listRowOutOfRangeIsRefused", "list", web::EventKind::Click, "7", 409, -1, "", 0},
        Case{"listKeydownWithAnyValueIsAccepted", "list", web::EventKind::KeyDown, "7", 200, -1, "", 0},
        Case{"comboChangeChoosesAndRunsTheHandler", "combo", web::EventKind::Change, "4", 200, -1, "4", 1},
        Case{"comboClickKeepsTheChoice", "combo", web::EventKind::Click, "4", 200, -1, "", 0},
        Case{"comboUnknownKeyIsRefused", "combo", web::EventKind::Change, "9", 409, -1, "", 0}),
    [](const ::testing::TestParamInfo<Case>& case_info) { return std::string(case_info.param.name); });

// A request for the whole form applies the page's fields as an event does, all or nothing: one bad
// value and none is kept, in hand and over HTTP alike.
TEST_F(WebServer, AFormRequestAppliesItsFieldsAllOrNothing) {
    Probe localProbe;
    TestForm local(localProbe);
    const web::EventReply bad = web::handleFormRequest(
        local,
        {{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("combo"), QStringLiteral("9")}});
    EXPECT_TRUE(bad.refused);
    EXPECT_EQ(local.control("name").text(), QString());
    const web::EventReply good =
        web::handleFormRequest(local, {{QStringLiteral("name"), QStringLiteral("Ann")}});
    EXPECT_FALSE(good.refused);
    EXPECT_TRUE(good.full);
    EXPECT_EQ(local.control("name").text(), QStringLiteral("Ann"));

    const std::string s = startSession();
    auto request = [&](json::object fields) {
        return postFromPage(s, "/$/form", json::serialize(json::object{{"session", s}, {"fields", fields}}));
    };
    EXPECT_EQ(request({{"name", "Ann"}, {"combo", "9"}}).status, 409);
    EXPECT_EQ(text(s, "name"), "");
    EXPECT_EQ(request({{"name", "Ann"}}).status, 200);
    EXPECT_EQ(text(s, "name"), "Ann");
}

}  // namespace
}  // namespace webtest
