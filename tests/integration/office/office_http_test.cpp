// The office page over HTTP on the server that serves the kiosk: crafted requests before the
// login get no data, wrong codes are slowed by the kiosk's guard, and the CSV comes as a download.

#include "office_fixture.h"
#include "platform/web/server.h"
#include "tests/integration/web/http_client.h"

#include <boost/json.hpp>

#include <regex>

namespace office_test {
namespace {

namespace json = boost::json;

class OfficeHttpTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        add_user(1, "Μαρία", "Kvd-8e1f");
        add_stay("ABE1234", QDateTime::currentDateTime().addSecs(-3600), "C3");
        // The sale is dated now, so it falls in today's takings. Its amount is one of the texts
        // checked looks for, and the CSV test expects it back as 12,40.
        other().execute(R"(insert into "pvlhseis" ("Aa", "Parastatiko", "Hmeromhnia", "Plhrvmh", "Xrhsths", )"
                        R"("synolo_") values (gen_id("gen_pvlhseis_id", 1), 95, ?, 1, 1, 12.4))",
                        {QDateTime::currentDateTime()});
        web::ServerOptions o;
        o.address = "127.0.0.1";
        // Port 0 lets the system pick a free port, so the real number is known after start and
        // read back from the server.
        o.port = 0;
        const QString file = program_file;
        // The factories run later, when a page is opened, so each keeps its own copy of the file
        // name instead of a reference into the fixture.
        server = std::make_unique<web::Server>(
            o,
            std::map<std::string, web::FormFactory>{
                {o.startPath, [file] { return std::make_unique<park::Tmainpark>(file); }},
                {office::OfficeForm::kPath, [file] { return std::make_unique<office::OfficeForm>(file); }}});
        server->start();
        port = server->port();
    }
    void TearDown() override {
        // The server stops before the base fixture is torn down, because its factories open forms
        // on that fixture's program file.
        server.reset();
        OfficeTest::TearDown();
    }

    // No answer may carry a user's code; before the login none may carry the car park's data.
    // (A full reply gives the page back the text it typed into the code field, so a request that
    // typed a code is not checked for it.)
    webtest::Reply checked(webtest::Reply r, bool signed_in, bool typed_code = false) {
        if (!typed_code) {
            EXPECT_EQ(r.body.find("Kvd-"), std::string::npos) << r.body;
        }
        if (!signed_in) {
            for (const char* data : {"ABE1234", "C3\"", "12,40", "12.40"})
                EXPECT_EQ(r.body.find(data), std::string::npos) << data << " in " << r.body;
        }
        return r;
    }
    std::string open(const std::string& path, const std::string& from) {
        webtest::Reply r = checked(webtest::send(port, {.target = path, .from = from}), false);
        EXPECT_EQ(r.status, 200);
        std::smatch m;
        if (!std::regex_search(r.body, m, std::regex("data-session=\"([0-9a-f]{32})\""))) return {};
        return m[1];
    }
    webtest::Reply event(const std::string& session, const std::string& control, const std::string& kind,
                         json::object fields, const std::string& from, bool signed_in) {
        json::object o{{"session", session},
                       {"control", control},
                       {"event", kind},
                       {"params", json::object{}},
                       {"fields", std::move(fields)}};
        const std::string body = json::serialize(o);
        return checked(
            webtest::send(port, {.method = "POST", .target = "/$/event", .body = body, .from = from}),
            signed_in, body.find("Kvd-") != std::string::npos);
    }
    // A file the page was offered, asked for as the page's runtime does.
    webtest::Reply download(const std::string& session, const std::string& token, const std::string& from) {
        const std::string body = json::serialize(json::object{{"session", session}, {"file", token}});
        return webtest::send(port, {.method = "POST", .target = "/$/download", .body = body, .from = from});
    }
    std::string alerts(const webtest::Reply& r) { return json::serialize(r.json()["alerts"]); }

    std::unique_ptr<web::Server> server;
    uint16_t port = 0;
};

TEST_F(OfficeHttpTest, CraftedRequestsBeforeTheLoginGetNoData) {
    const std::string from = "127.0.0.1";
    const std::string s = open(office::OfficeForm::kPath, from);
    ASSERT_FALSE(s.empty());
    checked(webtest::send(port, {.method = "POST",
                                 .target = "/$/form",
                                 .body = json::serialize(json::object{{"session", s}}),
                                 .from = from}),
            false);
    for (const char* control : {"b_takings", "b_stays", "b_preview", "b_reprint", "b_export", "b_day",
                                "b_price", "b_reprint_go", "takings", "stays"}) {
        SCOPED_TRACE(control);
        EXPECT_EQ(event(s, control, "click", {{"day", "01/01/2025"}, {"service", "11"}}, from, false).status,
                  409);
    }
    EXPECT_EQ(event(s, "tick", "timer", {}, from, false).status, 200);
    EXPECT_EQ(event(s, "b_export", "submit", {}, from, false).status, 409);
    // A file that was never offered, and a session that does not exist.
    EXPECT_EQ(checked(download(s, "1", from), false).status, 404);
    EXPECT_EQ(checked(download("00", "1", from), false).status, 404);
}

TEST_F(OfficeHttpTest, WrongCodesAreSlowedForTheKioskAndTheOfficeAlike) {
    // The lock covers the pages of one address, so this test uses an address that no other test
    // here uses.
    const std::string from = "127.0.0.5";
    const std::string s = open(office::OfficeForm::kPath, from);
    // Three free mistakes, then each one locks for longer: 1 s, 2 s, then 4 s for the checks below.
    std::string last;
    for (int i = 1; i <= 5; ++i) {
        last = alerts(event(s, "login", "click", {{"password", "guess"}}, from, false));
        if (i < 3) {
            EXPECT_EQ(last, "null");
        }
        // Each wait outlasts the lock just set, 1.1 s after the third mistake and 2.1 s after the
        // fourth. Without it the next guess would meet the running lock instead of counting as a
        // new mistake, and the fifth would not reach 4 s.
        if (i == 3 || i == 4) QThread::msleep(i == 3 ? 1100 : 2100);
    }
    EXPECT_NE(last.find("4"), std::string::npos) << last;
    // The right code now waits too, on this page and on a kiosk page of the same address.
    EXPECT_NE(
        alerts(event(s, "login", "click", {{"password", "Kvd-8e1f"}}, from, false)).find("Δοκιμάστε ξανά"),
        std::string::npos);
    // This session is opened after the lock began and has made no mistake itself, so a lock kept
    // per session would let it in.
    const std::string kiosk = open("/$/start", from);
    EXPECT_NE(alerts(event(kiosk, "IWButton25", "click", {{"password", "Kvd-8e1f"}}, from, false))
                  .find("Δοκιμάστε ξανά"),
              std::string::npos);
    // The right code sent during the lock must not have signed the session in.
    EXPECT_EQ(event(s, "b_takings", "click", {}, from, false).status, 409);
}

TEST_F(OfficeHttpTest, AfterTheLoginTheViewsAnswerAndTheCsvDownloads) {
    const std::string from = "127.0.0.7";
    const std::string s = open(office::OfficeForm::kPath, from);
    event(s, "login", "click", {{"password", "Kvd-8e1f"}}, from, true);
    const webtest::Reply stays = event(s, "b_stays", "click", {}, from, true);
    EXPECT_EQ(stays.status, 200);
    EXPECT_NE(stays.body.find("ABE1234"), std::string::npos);

    // The session is bound to the address that opened it: from another machine its id neither
    // makes nor fetches the CSV.
    const std::string elsewhere = "127.0.0.8";
    EXPECT_EQ(event(s, "b_export", "click", {}, elsewhere, false).status, 404);
    const webtest::Reply exported = event(s, "b_export", "click", {}, from, true);
    json::object reply = exported.json();
    ASSERT_TRUE(reply.contains("download")) << exported.body;
    const std::string token(reply["download"].as_string());
    EXPECT_EQ(download(s, token, elsewhere).status, 404);
    // The id travels in the body, never in the address of the request.
    EXPECT_EQ(webtest::get(port, "/$/download?session=" + s + "&file=" + token).status, 404);
    const webtest::Reply file = download(s, token, from);
    ASSERT_EQ(file.status, 200);
    EXPECT_EQ(file.headers.at("content-disposition"),
              "attachment; filename=\"takings-" + QDate::currentDate().toString("yyyy-MM-dd").toStdString() +
                  ".csv\"");
    EXPECT_EQ(file.contentType, "text/csv; charset=utf-8");
    EXPECT_EQ(file.body.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(file.body.find("ABE1234;"), std::string::npos);
    EXPECT_NE(file.body.find(";1;12,40;0,00;12,40\r\n"), std::string::npos) << file.body;
    // Given once.
    EXPECT_EQ(download(s, token, from).status, 404);
}

TEST_F(OfficeHttpTest, TheKioskStillStartsAtItsOwnAddress) {
    const webtest::Reply page = webtest::get(port, "/$/start");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>Ornis - Park by Kelvo systems</title>"), std::string::npos);
    EXPECT_NE(page.body.find("data-start=\"/$/start\""), std::string::npos);
    const webtest::Reply office_page = webtest::get(port, "/$/office");
    // Each page names its own start address, which shows that the two forms on one server are not
    // mixed up.
    EXPECT_NE(office_page.body.find("data-start=\"/$/office\""), std::string::npos);
}

}  // namespace
}  // namespace office_test
