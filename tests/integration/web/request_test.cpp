// Page requests read from their bodies: what each member may be, what is read past, and the
// error a malformed body gets.

#include "platform/web/request.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using web::detail::BadRequest;
using web::detail::parseDownloadRequest;
using web::detail::parseEventRequest;
using web::detail::parseFormRequest;

// Gives the message of the refusal, or "" when the body is accepted. An accepted body therefore
// fails a comparison with a non-empty message, and an exception of another type escapes and fails
// the test.
std::string refusal(const std::string& body) {
    try {
        parseEventRequest(body);
    } catch (const BadRequest& e) {
        return e.what();
    }
    return {};
}

TEST(RequestBody, AnEventReadsWhatThePageSends) {
    const std::string longText(5000, 'x');
    const auto posted = parseEventRequest(
        R"({"session":"s1","control":"list","event":"click","async":true,"params":{"which":13,"value":"k\u00e9y"},)"
        R"("extra":[{"session":5},{"fields":[1]}],"fields":{"na\u006de":"\"\u0391\u03b2\"","long":")" +
        longText + R"(\n","empty":""}})");
    EXPECT_EQ(posted.session, "s1");
    EXPECT_EQ(posted.request.event.control, "list");
    EXPECT_EQ(posted.request.event.kind, web::EventKind::Click);
    EXPECT_EQ(posted.request.event.which, 13);
    EXPECT_EQ(posted.request.event.value, QStringLiteral("k\u00e9y"));
    // The maps are compared whole, so a field picked up from inside "extra" would fail the test
    // too. The \n in the raw string is a JSON escape, hence the real newline expected here.
    const std::map<QString, QString> fields{{"name", QStringLiteral("\"\u0391\u03b2\"")},
                                            {"long", QString::fromStdString(longText + "\n")},
                                            {"empty", ""}};
    EXPECT_EQ(posted.request.fields, fields);
}

// An earlier value of the wrong type is no error once a later one replaces it: session 1 gives way
// to "s2". A second "fields" replaces the first instead of adding to it, so x is gone, and a later
// null takes "which" from "13" back to 0.
TEST(RequestBody, ANameGivenTwiceCountsAsGivenLast) {
    const auto posted = parseEventRequest(
        R"({"session":1,"session":"s2","control":"a","event":"click","fields":{"x":"1"},"fields":{"y":"2"},)"
        R"("params":{"which":"13","which":null,"value":5,"value":"v"}})");
    EXPECT_EQ(posted.session, "s2");
    EXPECT_EQ(posted.request.fields, (std::map<QString, QString>{{"y", "2"}}));
    EXPECT_EQ(posted.request.event.which, 0);
    EXPECT_EQ(posted.request.event.value, "v");
}

TEST(RequestBody, WhatAnEventMayNotBe) {
    // The required members without their braces, so that a case can append one more member and
    // close the object itself.
    const std::string ok = R"("session":"s","control":"a","event":"click")";
    // Each body is paired with the start of its expected message. Among the numbers, 2147483648 is
    // one more than a signed 32-bit int holds, 18446744073709551615 fits only an unsigned 64-bit
    // one, and 13.0 is refused for being written as a fraction. The last body has balanced
    // brackets, so only its nesting sets it apart.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"session":)", "malformed JSON"},
        {"{" + ok + "} {}", "malformed JSON"},
        {"", "malformed JSON"},
        {R"(["add"])", "the request must be a JSON object"},
        {R"("text")", "the request must be a JSON object"},
        {R"({"control":"a","event":"click"})", "session must be a string"},
        {R"({"session":null,"control":"a","event":"click"})", "session must be a string"},
        {"{" + ok + R"(,"fields":"x"})", "fields must be an object"},
        {"{" + ok + R"(,"fields":{"a":{"b":"c"}}})", "a field must be a string"},
        {"{" + ok + R"(,"fields":{"a":null}})", "a field must be a string"},
        {R"({"session":"s","event":"click"})", "control is missing"},
        {R"({"session":"s","control":["a"],"event":"click"})", "control must be a string"},
        {R"({"session":"s","control":"a"})", "event is missing"},
        {R"({"session":"s","control":"a","event":"hover"})", "unknown event kind 'hover'"},
        {"{" + ok + R"(,"params":[]})", "params must be an object"},
        {"{" + ok + R"(,"params":{"which":-1}})", "which must be a whole number"},
        {"{" + ok + R"(,"params":{"which":2147483648}})", "which must be a whole number"},
        {"{" + ok + R"(,"params":{"which":13.0}})", "which must be a whole number"},
        {"{" + ok + R"(,"params":{"which":18446744073709551615}})", "which must be a whole number"},
        {"{" + ok + R"(,"params":{"value":1}})", "value must be a string"},
        {"{" + ok + R"(,"params":)" + std::string(20, '[') + std::string(20, ']') + "}", "malformed JSON"},
    };
    // Cuts the message to the length of the expected text, since some messages may go on with
    // further detail.
    for (const auto& [body, why] : cases) EXPECT_EQ(refusal(body).substr(0, why.size()), why) << body;

    // What may be left out or null is taken as none.
    for (const std::string& body : {"{" + ok + "}", "{" + ok + R"(,"fields":null,"params":null})",
                                    "{" + ok + R"(,"params":{"which":null,"value":null,"other":[1]}})"}) {
        // A refusal would throw out of the loop and fail the test, so reaching the checks already
        // shows that the body was accepted.
        const auto posted = parseEventRequest(body);
        EXPECT_TRUE(posted.request.fields.empty()) << body;
        EXPECT_EQ(posted.request.event.which, 0) << body;
        EXPECT_TRUE(posted.request.event.value.isEmpty()) << body;
    }
}

// The file is named by a string: "7" is taken and the number 7 refused. A form request needs its
// session even when it brings fields.
TEST(RequestBody, FormAndDownloadRequests) {
    const auto form = parseFormRequest(R"({"session":"s","fields":{"a":"1"}})");
    EXPECT_EQ(form.session, "s");
    EXPECT_EQ(form.fields, (std::map<QString, QString>{{"a", "1"}}));
    EXPECT_EQ(parseDownloadRequest(R"({"session":"s","file":"7"})").file, "7");
    EXPECT_THROW(parseDownloadRequest(R"({"session":"s"})"), BadRequest);
    EXPECT_THROW(parseDownloadRequest(R"({"session":"s","file":7})"), BadRequest);
    EXPECT_THROW(parseFormRequest(R"({"fields":{}})"), BadRequest);
}

}  // namespace
