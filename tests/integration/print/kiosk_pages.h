#pragma once
// Kiosk pages of a real web server in the test process, driven over HTTP as the browser runtime
// drives them: one session per page, each event's reply kept with its alerts.

#include "park/Unit2.h"

#include "tests/integration/session/kiosk_server.h"
#include "tests/integration/web/http_client.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace kiosk_pages {

namespace json = boost::json;

struct Answer {
    int status = 0;
    std::vector<std::string> alerts;
    std::string all_alerts() const {
        std::string joined;
        for (const std::string& a : alerts) joined += a + "\n";
        return joined;
    }
};

class Page {
  public:
    explicit Page(uint16_t port) : port_(port) {
        const webtest::Reply page = webtest::get(port, "/$/start");
        std::smatch m;
        if (std::regex_search(page.body, m, std::regex("data-session=\"([0-9a-f]{32})\""))) session_ = m[1];
        EXPECT_FALSE(session_.empty()) << page.body;
        EXPECT_EQ(webtest::post(port, "/$/form", json::serialize(json::object{{"session", session_}})).status,
                  200);
    }

    Answer event(const std::string& control, const std::string& kind, json::object fields = {}) const {
        const json::object o{{"session", session_},
                             {"control", control},
                             {"event", kind},
                             {"params", json::object{}},
                             {"fields", fields}};
        const webtest::Reply r = webtest::post(port_, "/$/event", json::serialize(o));
        Answer a{r.status, {}};
        const json::object body = r.json();
        if (auto* alerts = body.if_contains("alerts"))
            for (const auto& v : alerts->as_array()) a.alerts.push_back(json::value_to<std::string>(v));
        return a;
    }
    Answer tick() const { return event("IWTimer1", "timer"); }

    // Types the plate, registers it and confirms the entry: the confirmation's answer.
    Answer check_in(const std::string& plate) const {
        const Answer checked = event("kataxvrhsh", "click", {{"pinakida", plate}});
        EXPECT_EQ(checked.status, 200) << checked.all_alerts();
        return event("IWButton2", "click", {{"park_position", ""}});
    }

  private:
    uint16_t port_;
    std::string session_;
};

using Kiosk = session_test::KioskServer;

// Waits for an answer that may never come on a faulty build: an empty answer then.
inline Answer await(std::future<Answer>& f, std::chrono::seconds limit) {
    if (f.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "no answer within " << limit.count() << " s";
        return {};
    }
    return f.get();
}

}  // namespace kiosk_pages
