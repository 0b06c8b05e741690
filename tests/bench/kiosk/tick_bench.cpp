// Idle-tick figures of a running ornis_park against a bare Beast server that answers the same
// three requests (start page, form, event) with canned bodies on two I/O threads. For each
// number of open logged-in pages: p50/p99 of the one-second tick, server CPU per tick and
// memory per page (resident memory over the pages opened since the start, divided by them).
// Pages stay open from one step to the next, as they would on a real gate. With --https 1 the kiosk
// server also speaks HTTPS (a certificate of its own, as the program makes it; plain HTTP kept) and
// each step is run a second time by as many other pages ticking over TLS on kept-alive
// connections: their CPU per tick beside the plain pages' (one process: the embedded database
// takes one program at a time; while one set ticks, the other is idle).
//
// Usage: tick_bench --install DIR [--pages 200,500,1000,2000] [--seconds 10] [--warmup 3]
//                   [--rounds 1] [--password 1234] [--https 1] [--cpus 8,9-10]
// --rounds R: the step's seconds are measured in R rounds, the kiosk's and the bare server's in
// turn, so a slow spell of a shared machine falls on both alike; rounds after the first warm up
// for a second only (every page has ticked once).
// --cpus: the client runs on the first CPU, both servers (one measured at a time) on the others;
// without it every thread goes where the system puts it, and the figures vary from run to run.
// The warm-up is left out of the figures: a page's first ticks read the parked list and look once
// more, and only then does it tick idle.
// DIR is a staged installation (DIR/ornis_park/ornis_park); run_tick_bench.sh stages one with
// the demo database and runs this program.

#include "platform/web/self_signed_certificate.h"
#include "tests/bench/kiosk/canned_server.h"
#include "tests/bench/kiosk/kiosk_server.h"
#include "tests/bench/kiosk/process_usage.h"

#include <QString>
#include <QTemporaryDir>

// Asio's inlined code trips gcc 12's null-dereference analysis; the headers are not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop
#include <boost/json.hpp>
#include <boost/json/src.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using tcp = asio::ip::tcp;
namespace ssl = asio::ssl;
using Clock = std::chrono::steady_clock;
using asio::awaitable;
using asio::use_awaitable;

namespace {

constexpr int kBareIoThreads = 2;
constexpr int kOpenAtOnce = 16;  // pages opened in parallel, as browsers at a shift change
const std::string kStart = "/$/start", kForm = "/$/form", kEvent = "/$/event";

struct Reply {
    int status = 0;
    std::string body;
};

// One browser page: its own keep-alive connection and session, over TLS when given a context.
class Page {
  public:
    Page(asio::io_context& ioc, unsigned short port, ssl::context* tls = nullptr)
        : ioc_(ioc), socket_(ioc), port_(port), tlsContext_(tls) {}

    // One request; a connection the server closed while the page was idle is opened again once.
    awaitable<Reply> request(http::verb verb, const std::string& target, const std::string& body) {
        for (int attempt = 0;; ++attempt) {
            try {
                if (!lowest().is_open()) {
                    buffer_.clear();
                    if (tlsContext_) tls_.emplace(ioc_, *tlsContext_);
                    co_await lowest().async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_),
                                                    use_awaitable);
                    if (tls_) co_await tls_->async_handshake(ssl::stream_base::client, use_awaitable);
                }
                http::request<http::string_body> req{verb, target, 11};
                req.set(http::field::host, "127.0.0.1");
                if (verb == http::verb::post) req.set(http::field::content_type, "application/json");
                req.body() = body;
                req.prepare_payload();
                http::response<http::string_body> res;
                if (tls_) {
                    co_await http::async_write(*tls_, req, use_awaitable);
                    co_await http::async_read(*tls_, buffer_, res, use_awaitable);
                } else {
                    co_await http::async_write(socket_, req, use_awaitable);
                    co_await http::async_read(socket_, buffer_, res, use_awaitable);
                }
                co_return Reply{static_cast<int>(res.result_int()), std::move(res.body())};
            } catch (const boost::system::system_error&) {
                beast::error_code ignored;
                lowest().close(ignored);
                if (attempt > 0) throw;
            }
        }
    }

    awaitable<Reply> event(const std::string& control, const std::string& kind, json::object params,
                           json::object fields) {
        json::object body{{"session", session},
                          {"control", control},
                          {"event", kind},
                          {"async", true},
                          {"params", std::move(params)}};
        json::object all = pageFields;
        for (auto& [k, v] : fields) all[k] = v;
        body["fields"] = std::move(all);
        co_return co_await request(http::verb::post, kEvent, json::serialize(body));
    }

    std::string session;
    json::object pageFields;  // what the browser sends with every event: edits, lists, combos
    std::string tickBody;

  private:
    tcp::socket& lowest() { return tls_ ? tls_->next_layer() : socket_; }

    asio::io_context& ioc_;
    tcp::socket socket_;                           // plain pages
    std::optional<ssl::stream<tcp::socket>> tls_;  // TLS pages: made again for each connection
    beast::flat_buffer buffer_;
    unsigned short port_;
    ssl::context* tlsContext_;
};

// What a page learns from the form: the first user's row key and the fields it sends.
struct FormFacts {
    std::string firstUser;
    json::object fields;
};

FormFacts readForm(const std::string& text) {
    FormFacts facts;
    const json::value form = json::parse(text);
    for (const json::value& c : form.at("form").at("controls").as_array()) {
        const json::object& o = c.as_object();
        const std::string name(o.at("name").as_string());
        const std::string kind(o.at("kind").as_string());
        // As the runtime sends them: an edit's text, a combo's chosen key, a list's chosen row by
        // key when its rows have keys (empty for none), otherwise by index.
        auto textOf = [&](const char* property) {
            const auto* value = o.if_contains(property);
            return value && value->is_string() ? value->as_string() : json::string();
        };
        if (kind == "edit") {
            facts.fields[name] = textOf("text");
        } else if (kind == "combobox") {
            facts.fields[name] = textOf("selectedKey");
        } else if (kind == "listbox") {
            const std::int64_t selected = o.at("selected").to_number<std::int64_t>();
            const auto* keys = o.if_contains("keys");
            if (keys && keys->is_array() && !keys->as_array().empty()) {
                const json::array& k = keys->as_array();
                facts.fields[name] = selected >= 0 && selected < static_cast<std::int64_t>(k.size())
                                         ? k[static_cast<std::size_t>(selected)]
                                         : json::string();
            } else {
                facts.fields[name] = std::to_string(selected);
            }
        }
        if (name == "userlist") {
            if (const auto* rows = o.if_contains("rows"); rows && !rows->as_array().empty())
                facts.firstUser = std::string(rows->as_array().front().at("link").as_string());
        }
    }
    return facts;
}

std::string sessionOf(const std::string& page) {
    const auto at = page.find("data-session=\"");
    if (at == std::string::npos) return {};
    const auto end = page.find('"', at + 14);
    return page.substr(at + 14, end - at - 14);
}

struct Bodies {
    std::string page, form, tick;
};

// Start page, form and login as the browser sends them. Keeps the bodies for the canned server.
awaitable<void> openPage(Page& page, std::string password, Bodies* keep, int& failures) {
    try {
        const Reply start = co_await page.request(http::verb::get, kStart, std::string());
        page.session = sessionOf(start.body);
        if (start.status != 200 || page.session.empty()) throw std::runtime_error("no session");
        const std::string formRequest = json::serialize(json::object{{"session", page.session}});
        const Reply form = co_await page.request(http::verb::post, kForm, formRequest);
        if (form.status != 200) throw std::runtime_error("no form");
        const FormFacts facts = readForm(form.body);
        auto tickWith = [&](const json::object& fields) {
            page.pageFields = fields;
            page.tickBody = json::serialize(json::object{{"session", page.session},
                                                         {"control", "IWTimer1"},
                                                         {"event", "timer"},
                                                         {"async", true},
                                                         {"params", json::object{}},
                                                         {"fields", page.pageFields}});
        };
        tickWith(facts.fields);
        if (!facts.firstUser.empty()) {
            // Arguments are built first: GCC 12 cannot take brace-initialised JSON into a coroutine call.
            json::object chosen{{"value", facts.firstUser}}, enter{{"which", 13}},
                typed{{"password", password}};
            const std::string userlist = "userlist", passwordField = "password";
            const std::string click = "click", keydown = "keydown";
            const Reply user = co_await page.event(userlist, click, std::move(chosen), {});
            const Reply login =
                co_await page.event(passwordField, keydown, std::move(enter), std::move(typed));
            if (user.status != 200 || login.status != 200 || login.body.find("\"alert") != std::string::npos)
                throw std::runtime_error("login refused");
            // The fields a signed-in page sends: its first tick fills the parked list, whose chosen
            // row the page then sends by key, as the runtime does once the reply is in.
            const Reply first = co_await page.request(http::verb::post, kEvent, page.tickBody);
            if (first.status != 200) throw std::runtime_error("the first tick failed");
            const Reply signedIn = co_await page.request(http::verb::post, kForm, formRequest);
            if (signedIn.status != 200) throw std::runtime_error("no form after the login");
            tickWith(readForm(signedIn.body).fields);
        }
        if (keep) {
            const Reply tick = co_await page.request(http::verb::post, kEvent, page.tickBody);
            *keep = Bodies{start.body, form.body, tick.body};
        }
    } catch (const std::exception& e) {
        if (failures++ == 0) std::fprintf(stderr, "tick_bench: a page did not open: %s\n", e.what());
    }
}

struct TickRun {
    std::vector<double> latenciesMs;
    int errors = 0;
};

awaitable<void> tickFor(Page& page, Clock::time_point first, Clock::time_point end, TickRun& run) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (auto at = first; at < end; at += std::chrono::seconds(1)) {
        timer.expires_at(at);
        co_await timer.async_wait(use_awaitable);
        const auto t0 = Clock::now();
        try {
            const Reply r = co_await page.request(http::verb::post, kEvent, page.tickBody);
            if (r.status != 200) ++run.errors;
        } catch (const std::exception&) {
            ++run.errors;
            continue;
        }
        run.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
}

struct Figures {
    double p50 = 0, p99 = 0, cpuPerTickUs = 0, kbPerPage = 0;
    size_t ticks = 0;
    int errors = 0, openFailures = 0;
};

// What the rounds of one step measured on one server, added up.
struct Tally {
    std::vector<double> latenciesMs;
    int64_t cpuUs = 0;
    int errors = 0, openFailures = 0;
    double kbPerPage = 0;

    Figures figures() {
        Figures f;
        auto& v = latenciesMs;
        std::sort(v.begin(), v.end());
        f.ticks = v.size();
        f.errors = errors;
        f.openFailures = openFailures;
        f.kbPerPage = kbPerPage;
        if (!v.empty()) {
            f.p50 = v[v.size() / 2];
            f.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
            f.cpuPerTickUs = double(cpuUs) / double(v.size() + errors);
        }
        return f;
    }
};

// One server under test with its pages, which stay open from step to step.
class Target {
  public:
    Target(asio::io_context& ioc, unsigned short port, pid_t pid, ssl::context* tls = nullptr)
        : ioc_(ioc), port_(port), pid_(pid), baseKb_(bench::residentKb(pid)), tls_(tls) {}

    // One round: opens the pages the step adds, then ticks them all, adding to `tally`.
    void round(int pages, int seconds, int warmup, const std::string& password, Tally& tally) {
        // Open the pages this step adds, a few at a time.
        while (static_cast<int>(pages_.size()) < pages) {
            const int batch = std::min<int>(kOpenAtOnce, pages - static_cast<int>(pages_.size()));
            for (int i = 0; i < batch; ++i) {
                pages_.push_back(std::make_unique<Page>(ioc_, port_, tls_));
                asio::co_spawn(ioc_, openPage(*pages_.back(), password, nullptr, tally.openFailures),
                               asio::detached);
            }
            ioc_.restart();
            ioc_.run();
        }
        tally.kbPerPage = double(bench::residentKb(pid_) - baseKb_) / pages;

        // Every page ticks once a second at a moment of its own; the first seconds warm up.
        TickRun warm, run;
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> spread(0, 999);
        const auto start = Clock::now() + std::chrono::milliseconds(200);
        const auto measured = start + std::chrono::seconds(warmup);
        const auto end = measured + std::chrono::seconds(seconds);
        std::vector<Clock::duration> offsets;
        for (auto& page : pages_) {
            const auto offset = std::chrono::milliseconds(spread(rng));
            asio::co_spawn(ioc_, tickFor(*page, start + offset, measured, warm), asio::detached);
            asio::co_spawn(ioc_, tickFor(*page, measured + offset, end, run), asio::detached);
        }
        int64_t cpuBefore = 0;
        asio::steady_timer mark(ioc_);
        mark.expires_at(measured);
        mark.async_wait([&](auto) { cpuBefore = bench::cpuMicroseconds(pid_); });
        ioc_.restart();
        ioc_.run();
        tally.cpuUs += bench::cpuMicroseconds(pid_) - cpuBefore;
        tally.errors += run.errors;
        tally.latenciesMs.insert(tally.latenciesMs.end(), run.latenciesMs.begin(), run.latenciesMs.end());
    }

  private:
    asio::io_context& ioc_;
    unsigned short port_;
    pid_t pid_;
    int64_t baseKb_;
    ssl::context* tls_;
    std::vector<std::unique_ptr<Page>> pages_;
};

std::map<std::string, std::string> parseArgs(int argc, char** argv) {
    std::map<std::string, std::string> out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]).rfind("--", 0) == 0) out[argv[i] + 2] = argv[i + 1];
    }
    return out;
}

std::vector<int> pageCounts(const std::string& list) {
    std::vector<int> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::atoi(item.c_str()));
    std::sort(out.begin(), out.end());
    return out;
}

double loadAverage() {
    double one = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1) one = 0;
        std::fclose(f);
    }
    return one;
}

}  // namespace

int main(int argc, char** argv) {
    auto args = parseArgs(argc, argv);
    if (args["install"].empty()) {
        std::fprintf(stderr, "usage: tick_bench --install DIR [--pages 200,500,1000,2000] [--seconds 10]\n");
        return 2;
    }
    const std::vector<int> steps = pageCounts(args.count("pages") ? args["pages"] : "200,500,1000,2000");
    const int seconds = args.count("seconds") ? std::atoi(args["seconds"].c_str()) : 10;
    const int warmup = args.count("warmup") ? std::max(1, std::atoi(args["warmup"].c_str())) : 3;
    const int rounds = args.count("rounds") ? std::max(1, std::atoi(args["rounds"].c_str())) : 1;
    const int roundSeconds = std::max(1, seconds / rounds);
    const std::string password = args.count("password") ? args["password"] : "1234";

    std::vector<int> clientCpus, serverCpus;
    if (args.count("cpus")) {
        serverCpus = bench::cpuList(args["cpus"]);
        if (serverCpus.size() < 2) {
            std::fprintf(
                stderr, "tick_bench: --cpus needs one CPU for the client and at least one for the servers\n");
            return 2;
        }
        clientCpus.push_back(serverCpus.front());
        serverCpus.erase(serverCpus.begin());
    }
    // Both servers are forked before the client does anything, while this process has one thread.
    const QString programFile = QString::fromStdString(args["install"]) + "/ornis_park/ornis_park";
    const bool https = args.count("https") && args["https"] != "0";
    QTemporaryDir certificateDir;
    std::optional<web::TlsOptions> tls;
    if (https) {
        const auto own = web::ensureSelfSignedCertificate(certificateDir.filePath("https").toStdString(),
                                                          "tick bench", {"127.0.0.1"});
        tls = web::TlsOptions{own.certificateFile, own.keyFile, true};
    }
    const bench::ServerProcess kioskServer =
        bench::startKioskServer(programFile, (https ? 2 : 1) * steps.back() + 1, tls, serverCpus);
    bench::runOn(clientCpus);
    ssl::context clientTls(ssl::context::tls_client);
    clientTls.set_verify_mode(ssl::verify_none);  // the figure is the server's cost, not the check
    asio::io_context ioc;                         // the client: one thread
    // One probe page on the kiosk gives the canned server its bodies.
    Bodies bodies;
    {
        Page probe(ioc, kioskServer.port);
        int failures = 0;
        asio::co_spawn(ioc, openPage(probe, password, &bodies, failures), asio::detached);
        ioc.run();
        if (failures || bodies.tick.empty()) {
            std::fprintf(stderr, "tick_bench: could not open and log in a page on the kiosk\n");
            bench::stopServer(kioskServer);
            return 1;
        }
    }
    const bench::ServerProcess bare =
        bench::startCannedServer({bodies.page, bodies.form, bodies.tick}, kBareIoThreads, serverCpus);
    Target kiosk(ioc, kioskServer.port, kioskServer.pid);
    Target canned(ioc, bare.port, bare.pid);
    std::optional<Target> secure;
    if (https) secure.emplace(ioc, kioskServer.port, kioskServer.pid, &clientTls);

    std::printf(
        "%d s of ticks per step in %d round(s) after %d s of warm-up; bare server: %d I/O threads; client: 1 "
        "thread\n",
        roundSeconds * rounds, rounds, warmup, kBareIoThreads);
    std::printf("%6s | %-17s %-17s | %-12s %-12s | %-10s %-10s | %s\n", "pages", "kiosk p50/p99 ms",
                "bare p50/p99 ms", "kiosk CPU/t", "bare CPU/t", "kiosk kB/p", "bare kB/p",
                "errors k/b, load");
    if (https)
        std::printf("the kiosk also speaks HTTPS: its kB/p counts the TLS pages of earlier steps too\n");
    bool clean = true;
    for (int pages : steps) {
        Tally kt, bt, ht;
        for (int r = 0; r < rounds; ++r) {
            kiosk.round(pages, roundSeconds, r == 0 ? warmup : 1, password, kt);
            canned.round(pages, roundSeconds, r == 0 ? warmup : 1, password, bt);
            if (secure) secure->round(pages, roundSeconds, r == 0 ? warmup : 1, password, ht);
        }
        const Figures k = kt.figures(), b = bt.figures();
        clean =
            clean && k.errors + k.openFailures + b.errors + b.openFailures == 0 && k.ticks > 0 && b.ticks > 0;
        std::printf(
            "%6d | %7.2f / %7.2f %7.2f / %7.2f | %9.0f us %9.0f us | %10.0f %10.0f | %d+%d / %d+%d, %.2f\n",
            pages, k.p50, k.p99, b.p50, b.p99, k.cpuPerTickUs, b.cpuPerTickUs, k.kbPerPage, b.kbPerPage,
            k.errors, k.openFailures, b.errors, b.openFailures, loadAverage());
        if (secure) {
            const Figures h = ht.figures();
            clean = clean && h.errors + h.openFailures == 0 && h.ticks > 0;
            std::printf(
                "%6s | kiosk over TLS %7.2f / %7.2f ms | CPU/t %6.0f us (plain %6.0f us, %+.0f%%) | errors "
                "%d+%d\n",
                "", h.p50, h.p99, h.cpuPerTickUs, k.cpuPerTickUs,
                k.cpuPerTickUs > 0 ? 100.0 * (h.cpuPerTickUs - k.cpuPerTickUs) / k.cpuPerTickUs : 0.0,
                h.errors, h.openFailures);
        }
        std::fflush(stdout);
    }
    bench::stopServer(bare);
    bench::stopServer(kioskServer);
    // The figures stand only when every page opened and every tick was answered.
    if (!clean) std::printf("some pages did not open or some ticks were not answered (errors column)\n");
    return clean ? 0 : 1;
}
