/*
 * Runs a real server on a free loopback port and drives it as a page would, for tests that derive
 * from WebServer. Each session gets its own TestForm, whose handlers mostly raise a counter, so a
 * test sees from the "count" label whether an event got through. The forms report to one Probe
 * shared by all sessions, and a FakeClock lets a test move the server's time forward. The fixture
 * remembers the address that opened each session and sends later requests from it. Handlers of the
 * "slow" button block until the Probe releases them, which TearDown does before it destroys the
 * server.
 */
#pragma once
// The web server over real HTTP on a free port, with a small form per session.

#include "http_client.h"
#include "platform/web/server.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace webtest {

namespace json = boost::json;

// What the test forms report to the test, across sessions and threads.
struct Probe {
    // Atomic because forms are made and destroyed on the server's threads while the test reads the
    // counts. The mutex guards the set of thread ids.
    std::atomic<int> created{0}, destroyed{0};
    std::mutex mutex;
    std::set<std::thread::id> destroyingThreads;
    // A handler that waits for the test, to hold its session busy.
    std::atomic<bool> slowRunning{false};
    std::atomic<int> slowHandlers{0};  // held at once, over every session
    // The promise must be declared before the future that is taken from it. One shared future
    // releases every waiting handler at once, and a slow click after the release returns without
    // waiting.
    std::promise<void> releaseSlow;
    std::shared_future<void> released{releaseSlow.get_future().share()};
    // Set when a counting handler runs while the slow handler of the same form is still waiting,
    // that is, when a session's events were not kept one after another.
    std::atomic<bool> overlapSeen{false};
};

// Offers one control for each situation a test needs: plain, hidden, disabled, inside a hidden
// region, inside a modal panel, failing and blocking. The Probe is held by reference and has to
// outlive every form.
class TestForm : public web::Form {
  public:
    explicit TestForm(Probe& probe) : web::Form("Test form"), probe_(probe) {
        using web::Kind;
        ++probe_.created;
        add(Kind::Region, "main", "", QRect(0, 0, 800, 600));
        add(Kind::Label, "count", "main", QRect(10, 10, 100, 20)).setText("0");
        add(Kind::Edit, "name", "main", QRect(10, 40, 100, 20));
        add(Kind::Button, "add", "main", QRect(10, 70, 100, 20));
        add(Kind::Button, "hidden", "main", QRect(10, 100, 100, 20)).setVisible(false);
        add(Kind::Button, "disabled", "main", QRect(10, 130, 100, 20)).setEnabled(false);
        add(Kind::Region, "closed", "main", QRect(200, 10, 100, 100)).setVisible(false);
        add(Kind::Button, "inClosed", "closed", QRect(0, 0, 50, 20));
        add(Kind::ListBox, "list", "main", QRect(10, 160, 100, 100)).setItems({"a", "b"});
        add(Kind::ComboBox, "combo", "main", QRect(10, 270, 100, 20))
            .setComboItems({{"1", "one"}, {"4", "four"}});
        add(Kind::Button, "boom", "main", QRect(10, 300, 100, 20));
        add(Kind::Button, "slow", "main", QRect(10, 330, 100, 20));
        add(Kind::Button, "full", "main", QRect(10, 360, 100, 20));
        add(Kind::Button, "open", "main", QRect(10, 390, 100, 20));
        add(Kind::Button, "signin", "main", QRect(10, 420, 100, 20));
        add(Kind::Region, "dialog", "main", QRect(300, 300, 200, 100)).setVisible(false);
        add(Kind::Button, "inDialog", "dialog", QRect(0, 0, 50, 20));
        add(Kind::Timer, "tick", "main", QRect()).setInterval(1000);
        // Hidden at first, the panel covers nothing. Once "open" has shown it, "inDialog" takes
        // events and "add" no longer does.
        addModalPanel("dialog");

        auto bump = [this](const web::Event&) {
            if (slowHere_) probe_.overlapSeen = true;
            auto& c = control("count");
            c.setText(QString::number(c.text().toInt() + 1));
        };
        // Controls that must not take events get the counting handler as well; otherwise an event
        // wrongly let through would leave no trace in the count.
        for (const char* name : {"add", "hidden", "disabled", "inClosed", "inDialog"})
            on(name, web::EventKind::Click, bump);
        on("list", web::EventKind::Click, bump);
        on("combo", web::EventKind::Change, bump);
        on("tick", web::EventKind::Timer, bump);
        on("boom", web::EventKind::Click, [](const web::Event&) { throw std::runtime_error("it broke"); });
        // The form's own flag goes up before slowRunning, so a test that sees slowRunning and then
        // sends another event can rely on an overlap being noticed. A test that needs several
        // handlers held at once should wait on slowHandlers, which counts them.
        on("slow", web::EventKind::Click, [this](const web::Event&) {
            slowHere_ = true;
            probe_.slowRunning = true;
            ++probe_.slowHandlers;
            probe_.released.wait();
            --probe_.slowHandlers;
            probe_.slowRunning = false;
            slowHere_ = false;
        });
        on("full", web::EventKind::Click, web::Mode::Submit,
           [this](const web::Event&) { control("count").setText("full"); });
        on("open", web::EventKind::Click, [this](const web::Event&) { control("dialog").setVisible(true); });
        on("signin", web::EventKind::Click, [this](const web::Event&) { setSignedIn(true); });
    }
    // The tick, as a page's idle tick, needs nothing outside the process.
    bool answersAtOnce(const web::Event& e) override { return e.control == "tick"; }
    ~TestForm() override {
        // The count goes up after the thread id is stored, so a test that sees the new count finds
        // the id in the set once it takes the mutex.
        std::lock_guard lock(probe_.mutex);
        probe_.destroyingThreads.insert(std::this_thread::get_id());
        ++probe_.destroyed;
    }

  private:
    Probe& probe_;
    // Atomic because an overlap, should one happen, would read it from a second thread.
    std::atomic<bool> slowHere_{false};
};

// Real steady time plus an offset: after advance(90s) the clock reads 90 seconds ahead and keeps
// running from there. Server threads read the offset while the test changes it, hence the atomic.
struct FakeClock {
    std::atomic<std::chrono::steady_clock::duration> offset{};
    std::chrono::steady_clock::time_point now() const {
        return std::chrono::steady_clock::now() + offset.load();
    }
    void advance(std::chrono::seconds s) { offset = offset.load() + s; }
};

class WebServer : public ::testing::Test {
  protected:
    // SetUp has already started a server with the defaults; a test that calls this again replaces
    // it and gets a new port. `adjust` runs last, so it can override any option set here. With
    // port 0 the system picks the port, which is why it is read only after start().
    void startServer(std::function<void(web::ServerOptions&)> adjust = {}) {
        web::ServerOptions o;
        o.address = "127.0.0.1";
        o.port = 0;
        o.workerThreads = 4;
        o.clock = [this] { return clock.now(); };
        if (adjust) adjust(o);
        server = std::make_unique<web::Server>(o, [this] { return std::make_unique<TestForm>(probe); });
        server->start();
        port = server->port();
    }
    void SetUp() override { startServer(); }
    void TearDown() override {
        // Comes first because a handler still waiting would hold on to its worker thread while the
        // server shuts down. A promise can be set only once; a second set_value throws.
        probe.releaseSlow.set_value();
        server.reset();
    }

    // Loads the start page and reads the session id from it. A page without one records a failure
    // and returns "", so the test carries on unless it checks.
    std::string startSession(const std::string& from = "") {
        Reply r = send(port, {.target = "/$/start", .from = from});
        EXPECT_EQ(r.status, 200);
        std::smatch m;
        std::regex re("data-session=\"([0-9a-f]{32})\"");
        if (!std::regex_search(r.body, m, re)) {
            ADD_FAILURE() << "no session id in the page";
            return {};
        }
        std::lock_guard lock(addressesMutex_);
        addresses_[m[1]] = from;
        return m[1];
    }
    // A request of a page comes from the address that opened it, as a browser's would.
    Reply postFromPage(const std::string& session, const std::string& target, const std::string& body) const {
        std::string from;
        {
            // The lock covers only the lookup. Held during the send, it would make every other
            // request of the test wait behind one blocked in the slow handler. A session not in
            // the map is sent from the default address.
            std::lock_guard lock(addressesMutex_);
            if (auto it = addresses_.find(session); it != addresses_.end()) from = it->second;
        }
        return send(port, {.method = "POST", .target = target, .body = body, .from = from});
    }
    // Returns only once the server has answered, so a click on "slow" has to be sent from another
    // thread if the test wants to act meanwhile.
    Reply event(const std::string& session, const std::string& control, const std::string& kind = "click",
                json::object params = {}, json::object fields = {}) const {
        json::object o{{"session", session},
                       {"control", control},
                       {"event", kind},
                       {"params", params},
                       {"fields", fields}};
        return postFromPage(session, "/$/event", json::serialize(o));
    }
    // The whole form as the page would get it: control name -> its properties.
    std::map<std::string, json::object> form(const std::string& session) {
        Reply r = postFromPage(session, "/$/form", json::serialize(json::object{{"session", session}}));
        EXPECT_EQ(r.status, 200) << r.body;
        std::map<std::string, json::object> out;
        auto o = r.json();
        // An answer without a form, such as an error, yields an empty map, which text() then turns
        // into "?".
        if (!o.contains("form")) return out;
        for (auto& c : o["form"].as_object()["controls"].as_array()) {
            out[std::string(c.as_object().at("name").as_string())] = c.as_object();
        }
        return out;
    }
    std::string text(const std::string& session, const std::string& control) {
        auto f = form(session);
        return f.count(control) ? std::string(f[control]["text"].as_string()) : "?";
    }

    // Declared before the server so that they are destroyed after it: forms use the probe, and the
    // server's options read the clock, through this fixture.
    Probe probe;
    FakeClock clock;
    mutable std::mutex addressesMutex_;
    std::map<std::string, std::string> addresses_;  // session -> the address that opened it
    std::unique_ptr<web::Server> server;
    uint16_t port = 0;
};

}  // namespace webtest
