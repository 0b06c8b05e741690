#include "request.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <limits>
#include <optional>

namespace web::detail {

namespace json = boost::json;

namespace {

// A request's body is parsed into storage of its own: the handful of members a page sends need
// no allocation each, and all of it goes at once with the request.
class ParsedBody {
  public:
    explicit ParsedBody(std::string_view body) : value_(parse(body, &resource_)) {
        if (!value_.is_object()) throw BadRequest("the request must be a JSON object");
    }
    ParsedBody(const ParsedBody&) = delete;
    ParsedBody& operator=(const ParsedBody&) = delete;

    const json::object& object() const { return value_.get_object(); }

  private:
    // The value keeps the storage it was parsed into, so it is made in place, never assigned.
    static json::value parse(std::string_view body, json::storage_ptr storage) {
        json::parse_options options;
        options.max_depth = 8;  // the deepest valid request is two levels
        boost::system::error_code ec;
        json::value v = json::parse(body, ec, std::move(storage), options);
        if (ec) throw BadRequest("malformed JSON: " + ec.message());
        return v;
    }

    alignas(16) unsigned char buffer_[4096];
    json::monotonic_resource resource_{buffer_, sizeof buffer_};
    json::value value_;
};

QString text(const json::value& v, const char* what) {
    if (!v.is_string()) throw BadRequest(std::string(what) + " must be a string");
    const json::string& s = v.get_string();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string sessionOf(const json::object& o) {
    const json::value* v = o.if_contains("session");
    if (!v || !v->is_string()) throw BadRequest("session must be a string");
    return std::string(v->get_string());
}

std::map<QString, QString> fieldsOf(const json::object& o) {
    std::map<QString, QString> fields;
    const json::value* v = o.if_contains("fields");
    if (!v || v->is_null()) return fields;
    if (!v->is_object()) throw BadRequest("fields must be an object");
    for (const auto& [name, value] : v->get_object()) {
        fields[QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))] = text(value, "a field");
    }
    return fields;
}

}  // namespace

FormRequest parseFormRequest(std::string_view body) {
    const ParsedBody parsed(body);
    const json::object& o = parsed.object();
    return FormRequest{sessionOf(o), fieldsOf(o)};
}

DownloadRequest parseDownloadRequest(std::string_view body) {
    const ParsedBody parsed(body);
    const json::object& o = parsed.object();
    const json::value* file = o.if_contains("file");
    if (!file) throw BadRequest("file is missing");
    return DownloadRequest{sessionOf(o), text(*file, "file")};
}

PostedEvent parseEventRequest(std::string_view body) {
    const ParsedBody parsed(body);
    const json::object& o = parsed.object();
    PostedEvent posted;
    posted.session = sessionOf(o);
    EventRequest& r = posted.request;
    r.fields = fieldsOf(o);
    const json::value* control = o.if_contains("control");
    if (!control) throw BadRequest("control is missing");
    r.event.control = text(*control, "control");
    const json::value* kind = o.if_contains("event");
    if (!kind) throw BadRequest("event is missing");
    const QString wireKind = text(*kind, "event");
    const std::optional<EventKind> known = eventKindFromWire(wireKind);
    if (!known) throw BadRequest("unknown event kind '" + wireKind.toStdString() + "'");
    r.event.kind = *known;
    if (const json::value* params = o.if_contains("params"); params && !params->is_null()) {
        if (!params->is_object()) throw BadRequest("params must be an object");
        const json::object& p = params->get_object();
        if (const json::value* which = p.if_contains("which"); which && !which->is_null()) {
            if (!which->is_int64() || which->get_int64() < 0 ||
                which->get_int64() > std::numeric_limits<int>::max()) {
                throw BadRequest("which must be a whole number");
            }
            r.event.which = static_cast<int>(which->get_int64());
        }
        if (const json::value* value = p.if_contains("value"); value && !value->is_null()) {
            r.event.value = text(*value, "value");
        }
    }
    return posted;
}

}  // namespace web::detail
