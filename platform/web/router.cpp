#include "router.h"

#include "ascii.h"
#include "event_pipeline.h"
#include "form_json.h"
#include "host_check.h"
#include "memory_headroom.h"
#include "request.h"

#include <QString>

#include <cctype>

namespace web {

std::string_view runtimeFile(std::string_view name);  // generated from runtime/

namespace detail {

namespace {

std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

Response notFound(const http::request<http::string_body>& m, const std::string& why, bool ended) {
    return errorResponse(http::status::not_found, m.version(), m.keep_alive(), why, ended);
}

}  // namespace

Router::Router(const ServerOptions& options, std::map<std::string, FormFactory> pages,
               SessionRegistry& sessions)
    : allowedHosts_(options.allowedHosts),
      pageMemoryReserve_(options.pageMemoryReserve),
      pages_(std::move(pages)),
      sessions_(sessions) {}

void Router::start(boost::asio::thread_pool::executor_type workers, bool plainRefused) {
    workers_.emplace(std::move(workers));
    plainRefused_ = plainRefused;
}

const PostRoute* Router::postRoute(std::string_view target) const {
    target = pathOf(target);
    for (const PostRoute& r : postRoutes_)
        if (target.starts_with(r.prefix)) return &r;
    return nullptr;
}

void Router::addStaticFile(const std::string& path, const std::string& contentType, std::string bytes) {
    std::lock_guard lock(filesMutex_);
    staticFiles_[path] = StaticFile{contentType, std::move(bytes)};
}

Routed Router::route(Request r) {
    if (auto refused = refuseForeign(r)) return {std::move(*refused), {}, {}};
    if (!r.secure && plainRefused_) return {refusePlain(r), {}, {}};
    const auto& m = r.message;
    const bool head = m.method() == http::verb::head;
    const std::string_view target = pathOf(m.target());
    const auto method = head ? http::verb::get : m.method();
    if (method == http::verb::get && pages_.contains(std::string(target))) {
        if (!head) return loadPage(r, std::string(target));
        // Only the page's headers: no session is made for them.
        auto res = makeResponse(http::status::ok, m.version(), false, "text/html; charset=utf-8", {});
        res.erase(http::field::content_length);
        return {std::move(res), {}, {}};
    }
    if (method == http::verb::post && target == "/$/form") return form(r);
    if (method == http::verb::post && target == "/$/event") return event(r);
    if (method == http::verb::post && target == "/$/download") return download(r);
    if (method == http::verb::post)
        if (const auto* postTo = postRoute(target)) return postToRoute(r, *postTo);
    if (method == http::verb::get) {
        if (target == "/$/runtime.js" || target == "/$/runtime.css") {
            const bool js = target.ends_with(".js");
            const std::string_view bytes = runtimeFile(js ? "runtime.js" : "runtime.css");
            return {makeResponse(http::status::ok, m.version(), m.keep_alive(),
                                 js ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8",
                                 std::string(bytes)),
                    {},
                    {}};
        }
        std::optional<StaticFile> file;
        {
            std::lock_guard lock(filesMutex_);
            if (auto it = staticFiles_.find(std::string(target)); it != staticFiles_.end()) file = it->second;
        }
        if (file)
            return {makeResponse(http::status::ok, m.version(), m.keep_alive(), file->contentType,
                                 std::move(file->bytes)),
                    {},
                    {}};
        return {notFound(m, "not found", false), {}, {}};
    }
    if (method == http::verb::post) return {notFound(m, "not found", false), {}, {}};
    return {
        errorResponse(http::status::method_not_allowed, m.version(), m.keep_alive(), "method not allowed"),
        {},
        {}};
}

// Requests under a Host that does not name this server, and POSTs from another site's page.
std::optional<Response> Router::refuseForeign(const Request& r) const {
    const auto& m = r.message;
    const auto host = m.find(http::field::host);
    const std::string_view hostValue = host == m.end() ? std::string_view() : std::string_view(host->value());
    if (!allowedHosts_.empty() && !hostAllowed(hostValue, allowedHosts_, r.local))
        return errorResponse(http::status::misdirected_request, m.version(), false, "unknown host name");
    if (m.method() == http::verb::post) {
        const auto origin = m.find(http::field::origin);
        if (origin != m.end() && !sameOrigin(std::string_view(origin->value()), hostValue, r.secure))
            return errorResponse(http::status::forbidden, m.version(), false, "foreign origin");
    }
    return std::nullopt;
}

// Where plain HTTP is refused, a bookmarked plain address of a page moves to https under the same
// name; anything else (a form's request, a camera's read) is refused, since what it carried has
// crossed the network in clear already and must not be acted on.
Response Router::refusePlain(const Request& r) const {
    const auto& m = r.message;
    const std::string_view full = m.target();
    const auto host = m.find(http::field::host);
    const std::string hostValue = host == m.end() ? std::string() : std::string(host->value());
    const bool page = (m.method() == http::verb::get || m.method() == http::verb::head) &&
                      pages_.contains(std::string(pathOf(full)));
    if (page && !hostName(hostValue).empty()) {
        auto res = errorResponse(http::status::permanent_redirect, m.version(), false, "use https");
        res.set(http::field::location, "https://" + hostValue + std::string(full));
        return res;
    }
    return errorResponse(http::status::forbidden, m.version(), false, "this server takes HTTPS only");
}

// A page load: the form is made on a worker (it may open a database) and kept as a new session.
Routed Router::loadPage(const Request& r, const std::string& path) {
    const std::string_view full = r.message.target();
    std::string query(full.size() > path.size() ? full.substr(path.size() + 1) : std::string_view());
    const unsigned version = r.message.version();
    const bool keepAlive = r.message.keep_alive();
    auto work = [this, path, query = std::move(query), address = r.peer, version, keepAlive]() -> Response {
        auto refuse = [&](const std::string& why) {
            return makeResponse(http::status::service_unavailable, version, false, "text/html; charset=utf-8",
                                fillPage("Error", "", path, why));
        };
        if (auto left = memoryHeadroom(); left && *left < pageMemoryReserve_)
            return refuse("the server is short of memory for another page");
        if (auto why = sessions_.reservePage(address)) return refuse(*why);
        std::unique_ptr<Form> form;
        std::string error;
        try {
            form = pages_.at(path)();
            if (!form) error = "no form";
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown error";
        }
        if (!form) {
            sessions_.giveUpPage(address);
            return makeResponse(http::status::internal_server_error, version, keepAlive,
                                "text/html; charset=utf-8", fillPage("Error", "", path, error));
        }
        std::string title;
        try {
            // The first reply draws the whole form anyway: only what construction asked of the
            // page besides its properties is kept for it.
            form->setClientAddress(QString::fromStdString(address));
            form->setStartQuery(QString::fromStdString(query));
            Form::Pending built = form->takePending();
            if (!built.focus.isEmpty()) form->setFocus(built.focus);
            for (const QString& a : built.alerts) form->alert(a);
            for (const QString& js : built.scripts) form->addScript(js);
            title = form->title().toStdString();
        } catch (...) {
            sessions_.giveUpPage(address);
            throw;
        }
        const auto session = sessions_.keepPage(address, *workers_, std::move(form));
        if (!session)
            return errorResponse(http::status::service_unavailable, version, false, "the server is stopping");
        return makeResponse(http::status::ok, version, keepAlive, "text/html; charset=utf-8",
                            fillPage(title, session->id, query.empty() ? path : path + "?" + query, ""));
    };
    return {std::nullopt, std::move(work), {}};
}

// A device's POST: the route's handler runs on a worker; its answer is JSON.
Routed Router::postToRoute(Request& r, const PostRoute& route) const {
    PostRequest in;
    in.target = std::string(pathOf(r.message.target()));
    for (const auto& field : r.message) {
        in.headers.emplace_back(asciiLower(field.name_string()), std::string(field.value()));
    }
    in.body = std::move(r.message.body());
    in.peer = r.peer;
    const unsigned version = r.message.version();
    const bool keepAlive = r.message.keep_alive();
    return {std::nullopt,
            [&route, in = std::move(in), version, keepAlive] {
                const PostReply out = route.handler(in);
                return makeResponse(http::status(out.status), version, keepAlive,
                                    "application/json; charset=utf-8", out.json);
            },
            {}};
}

// A file the page's form offered, asked for with its session and token in the body (never in
// the address, where logs and histories keep them). It is given once, as an attachment under
// the name the form chose.
Routed Router::download(const Request& r) {
    const auto& m = r.message;
    DownloadRequest req;
    try {
        req = parseDownloadRequest(m.body());
    } catch (const BadRequest& e) {
        return {errorResponse(http::status::bad_request, m.version(), m.keep_alive(), e.what()), {}, {}};
    }
    auto found = sessions_.find(req.session, r.peer);
    if (!found) return {notFound(m, "session ended", true), {}, {}};
    const unsigned version = m.version();
    const bool keepAlive = m.keep_alive();
    return {std::nullopt,
            [found, token = std::move(req.file), version, keepAlive] {
                std::optional<Form::Download> file;
                if (!found->ended) file = found->form->takeDownload(token);
                if (!file) return errorResponse(http::status::not_found, version, keepAlive, "no such file");
                auto res = makeResponse(http::status::ok, version, keepAlive, file->contentType.toStdString(),
                                        file->bytes.toStdString());
                // The name is plain (the form keeps no other), so it needs no quoting rules beyond these.
                res.set(http::field::content_disposition,
                        "attachment; filename=\"" + file->fileName.toStdString() + "\"");
                return res;
            },
            found};
}

// A page's request for its form: parsed first (a broken body is answered at once), then run in the
// session's turn, where `handle` gives the form's reply.
Routed Router::inSession(const Request& r, const std::string& id, std::function<EventReply(Form&)> handle) {
    const auto& m = r.message;
    auto session = sessions_.find(id, r.peer);
    if (!session) return {notFound(m, "session ended", true), {}, {}};
    const unsigned version = m.version();
    const bool keepAlive = m.keep_alive();
    return {std::nullopt,
            [session, handle = std::move(handle), version, keepAlive] {
                if (session->ended)
                    return errorResponse(http::status::not_found, version, keepAlive, "session ended", true);
                Form& form = *session->form;
                const EventReply reply = handle(form);
                if (reply.refused)
                    return errorResponse(http::status::conflict, version, keepAlive,
                                         reply.refused->toStdString());
                return jsonResponse(http::status::ok, version, keepAlive,
                                    replyJson(form, reply.pending, reply.full));
            },
            session};
}

Routed Router::form(const Request& r) {
    FormRequest req;
    try {
        req = parseFormRequest(r.message.body());
    } catch (const BadRequest& e) {
        return {
            errorResponse(http::status::bad_request, r.message.version(), r.message.keep_alive(), e.what()),
            {},
            {}};
    }
    return inSession(r, req.session, [fields = std::move(req.fields)](Form& form) {
        return web::handleFormRequest(form, fields);
    });
}

Routed Router::event(const Request& r) {
    PostedEvent posted;
    try {
        posted = parseEventRequest(r.message.body());
    } catch (const BadRequest& e) {
        return {
            errorResponse(http::status::bad_request, r.message.version(), r.message.keep_alive(), e.what()),
            {},
            {}};
    }
    // The work runs once: the event moves into the form's handling.
    auto request = std::make_shared<EventRequest>(std::move(posted.request));
    Routed routed = inSession(r, posted.session,
                              [request](Form& form) { return web::handleEvent(form, std::move(*request)); });
    if (routed.session)
        // Asked only while the request is handled, when routed still holds both.
        routed.atOnce = [session = routed.session.get(), request = request.get()] {
            return session->ended || session->form->answersAtOnce(request->event);
        };
    return routed;
}

}  // namespace detail
}  // namespace web
