// Event kinds and properties are named by enum in code and by text on the wire. Every kind and
// property must have one text that reads back as itself, a page's text must reach the handler
// bound for its kind, and a text that names no kind must be refused before any handler runs.

#include "platform/web/event_pipeline.h"
#include "platform/web/form.h"
#include "platform/web/form_json.h"
#include "platform/web/request.h"
#include "platform/web/wire_names.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// A button that counts, per kind, the events that reached it.
class KindCounter : public web::Form {
  public:
    KindCounter() : web::Form("kinds") {
        add(web::Kind::Button, "b", "", QRect(0, 0, 10, 10));
        for (int i = 0; i < web::kEventKindCount; ++i) {
            const auto kind = static_cast<web::EventKind>(i);
            on("b", kind, [this, kind](const web::Event&) { ++ran[kind]; });
        }
    }
    std::map<web::EventKind, int> ran;
};

std::string eventBody(const std::string& wireKind) {
    return R"({"session":"s","control":"b","event":")" + wireKind + R"("})";
}

class EachEventKind : public ::testing::TestWithParam<int> {};

TEST_P(EachEventKind, ItsWireNameReadsBackAndReachesItsHandlerOnly) {
    const auto kind = static_cast<web::EventKind>(GetParam());
    const std::string wire = web::wireName(kind);
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(web::eventKindFromWire(QString::fromStdString(wire)), kind);

    KindCounter form;
    const web::EventReply reply =
        web::handleEvent(form, web::detail::parseEventRequest(eventBody(wire)).request);
    EXPECT_FALSE(reply.refused) << reply.refused.value_or(QString()).toStdString();
    EXPECT_EQ(form.ran, (std::map<web::EventKind, int>{{kind, 1}}));

    // The page learns which kinds to send from the form under the same names.
    const boost::json::object events =
        web::detail::controlJson(form, form.control("b")).at("events").as_object();
    EXPECT_TRUE(events.contains(wire)) << boost::json::serialize(events);
}

INSTANTIATE_TEST_SUITE_P(WireNames, EachEventKind, ::testing::Range(0, web::kEventKindCount),
                         [](const ::testing::TestParamInfo<int>& case_info) {
                             return std::string(web::wireName(static_cast<web::EventKind>(case_info.param)));
                         });

// The texts the browser runtime sends (runtime.js) each name a kind of their own.
TEST(WireNames, TheTextsThePageSendsAreDistinctKinds) {
    std::set<std::string> names;
    for (int i = 0; i < web::kEventKindCount; ++i)
        names.insert(web::wireName(static_cast<web::EventKind>(i)));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(web::kEventKindCount));
    std::set<web::EventKind> kinds;
    for (const char* sent : {"click", "keydown", "change", "submit", "timer"}) {
        const auto kind = web::eventKindFromWire(QString::fromLatin1(sent));
        ASSERT_TRUE(kind) << sent;
        kinds.insert(*kind);
    }
    EXPECT_EQ(kinds.size(), 5u);
}

// Texts a page or a hand-made request might send that name no kind: near misses of real names
// included, since a case or spelling slip must not pass as another kind.
TEST(WireNames, ATextThatNamesNoKindIsRefusedBeforeAnyHandler) {
    for (const char* wire : {"clik", "Click", "CLICK", "key down", "keyDown", "onchange", "", "hover"}) {
        EXPECT_FALSE(web::eventKindFromWire(QString::fromLatin1(wire))) << wire;
        EXPECT_THROW(web::detail::parseEventRequest(eventBody(wire)), web::detail::BadRequest) << wire;
    }
}

class EachProperty : public ::testing::TestWithParam<int> {};

// A changed property reaches the page under its wire name; bounds travel as their four numbers.
TEST_P(EachProperty, ItsWireNameReadsBackAndCarriesTheChange) {
    const auto property = static_cast<web::Property>(GetParam());
    const std::string wire = web::wireName(property);
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(web::propertyFromWire(QString::fromStdString(wire)), property);

    web::Form form("properties");
    form.add(web::Kind::Label, "l", "", QRect(1, 2, 3, 4));
    form.takePending();
    form.markChanged("l", property);
    const boost::json::object reply = web::detail::replyJson(form, form.takePending(), false);
    const boost::json::object& change = reply.at("changes").as_object().at("l").as_object();
    if (property == web::Property::Bounds) {
        EXPECT_EQ(change.at("left"), 1);
        EXPECT_EQ(change.at("height"), 4);
    } else {
        EXPECT_TRUE(change.contains(wire)) << boost::json::serialize(change);
    }
}

INSTANTIATE_TEST_SUITE_P(WireNames, EachProperty, ::testing::Range(0, web::kPropertyCount),
                         [](const ::testing::TestParamInfo<int>& case_info) {
                             return std::string(web::wireName(static_cast<web::Property>(case_info.param)));
                         });

TEST(WireNames, PropertiesHaveDistinctNames) {
    std::set<std::string> names;
    for (int i = 0; i < web::kPropertyCount; ++i) names.insert(web::wireName(static_cast<web::Property>(i)));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(web::kPropertyCount));
    EXPECT_FALSE(web::propertyFromWire(u"Text"));
}

}  // namespace
