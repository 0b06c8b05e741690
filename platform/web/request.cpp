#include "request.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>

#include <limits>
#include <optional>

namespace web::detail {

namespace json = boost::json;

namespace {

// What a request's body gave for one of its members, as its last mention gave it (a name given
// twice counts as given last, as a browser's JSON.parse takes it).
struct Given {
    enum class Is { Missing, Null, Text, Other } is = Is::Missing;
    std::string text;

    void set(Is what, std::string_view value = {}) {
        is = what;
        text.assign(value);
    }
};

// Everything a page's request may carry, read in one pass over the body with no document built
// in between: a tick's body is read on the I/O thread, and its few members need no more. What is
// of no request's concern is read past, however it is shaped.
struct RequestBody {
    bool object = false;  // the body is an object at all
    Given session, control, event, file;

    // What "fields" and "params" were given as; only an object (or nothing) is taken.
    enum class Shape { Missing, Null, Object, Other };
    Shape fieldsAre = Shape::Missing;
    bool fieldNotText = false;
    std::map<QString, QString> fields;

    Shape paramsAre = Shape::Missing;
    bool whichBad = false, valueBad = false;
    std::optional<int> which;
    std::optional<QString> value;
};

QString qtext(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The parser's handler. Depth 1 holds the request's members; depth 2 the fields and the params.
class BodyReader {
  public:
    static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();

    explicit BodyReader(RequestBody& body) : body_(body) {}

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }

    bool on_object_begin(boost::system::error_code&) {
        if (depth_ == 0) {
            body_.object = true;
        } else if (depth_ == 1 && key_ == "fields") {
            in_ = In::Fields;
            body_.fieldsAre = RequestBody::Shape::Object;
            body_.fieldNotText = false;
            body_.fields.clear();
        } else if (depth_ == 1 && key_ == "params") {
            in_ = In::Params;
            body_.paramsAre = RequestBody::Shape::Object;
            body_.whichBad = body_.valueBad = false;
            body_.which.reset();
            body_.value.reset();
        } else {
            other();
        }
        ++depth_;
        return true;
    }
    bool on_object_end(std::size_t, boost::system::error_code&) {
        if (--depth_ == 1) in_ = In::Request;
        return true;
    }
    bool on_array_begin(boost::system::error_code&) {
        other();
        ++depth_;
        return true;
    }
    bool on_array_end(std::size_t, boost::system::error_code&) {
        --depth_;
        return true;
    }

    bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&) {
        part_.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, boost::system::error_code&) {
        key_.assign(whole(s));
        part_.clear();
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, boost::system::error_code&) {
        part_.append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t, boost::system::error_code&) {
        text(whole(s));
        part_.clear();
        return true;
    }

    bool on_number_part(json::string_view, boost::system::error_code&) { return true; }
    bool on_int64(std::int64_t n, json::string_view, boost::system::error_code&) {
        if (depth_ == 2 && in_ == In::Params && key_ == "which" && n >= 0 &&
            n <= std::numeric_limits<int>::max()) {
            body_.which = static_cast<int>(n);
            body_.whichBad = false;
        } else {
            other();
        }
        return true;
    }
    bool on_uint64(std::uint64_t, json::string_view, boost::system::error_code&) { return scalar(); }
    bool on_double(double, json::string_view, boost::system::error_code&) { return scalar(); }
    bool on_bool(bool, boost::system::error_code&) { return scalar(); }
    bool on_null(boost::system::error_code&) {
        if (depth_ == 1) {
            if (Given* g = member()) g->set(Given::Is::Null);
            if (key_ == "fields") body_.fieldsAre = RequestBody::Shape::Null;
            if (key_ == "params") body_.paramsAre = RequestBody::Shape::Null;
        } else if (depth_ == 2 && in_ == In::Params && key_ == "which") {
            body_.which.reset();
            body_.whichBad = false;
        } else if (depth_ == 2 && in_ == In::Params && key_ == "value") {
            body_.value.reset();
            body_.valueBad = false;
        } else {
            other();
        }
        return true;
    }
    bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(json::string_view, boost::system::error_code&) { return true; }

  private:
    enum class In { Request, Fields, Params };

    // A key or a string the parser splits comes in parts; its last part completes it.
    std::string_view whole(json::string_view last) {
        if (part_.empty()) return {last.data(), last.size()};
        part_.append(last.data(), last.size());
        return part_;
    }

    Given* member() {
        if (key_ == "session") return &body_.session;
        if (key_ == "control") return &body_.control;
        if (key_ == "event") return &body_.event;
        if (key_ == "file") return &body_.file;
        return nullptr;
    }

    void text(std::string_view s) {
        if (depth_ == 1) {
            if (Given* g = member()) return g->set(Given::Is::Text, s);
            return other();
        }
        if (depth_ == 2 && in_ == In::Fields) {
            body_.fields[qtext(key_)] = qtext(s);
        } else if (depth_ == 2 && in_ == In::Params && key_ == "value") {
            body_.value = qtext(s);
            body_.valueBad = false;
        } else {
            other();
        }
    }

    bool scalar() {
        other();
        return true;
    }

    // A value of a shape its place does not take (or any value inside one): only the member or
    // field it stands for is marked, and anything below is read past.
    void other() {
        if (depth_ == 1) {
            if (Given* g = member()) g->set(Given::Is::Other);
            if (key_ == "fields") body_.fieldsAre = RequestBody::Shape::Other;
            if (key_ == "params") body_.paramsAre = RequestBody::Shape::Other;
        } else if (depth_ == 2 && in_ == In::Fields) {
            body_.fieldNotText = true;
        } else if (depth_ == 2 && in_ == In::Params) {
            if (key_ == "which") body_.whichBad = true;
            if (key_ == "value") body_.valueBad = true;
        }
    }

    RequestBody& body_;
    int depth_ = 0;
    In in_ = In::Request;
    std::string key_, part_;
};

RequestBody readBody(std::string_view body) {
    RequestBody read;
    json::parse_options options;
    options.max_depth = 8;  // the deepest valid request is two levels
    json::basic_parser<BodyReader> parser(options, read);
    boost::system::error_code ec;
    const std::size_t used = parser.write_some(false, body.data(), body.size(), ec);
    if (!ec && used < body.size()) ec = json::error::extra_data;
    if (ec) throw BadRequest("malformed JSON: " + ec.message());
    if (!read.object) throw BadRequest("the request must be a JSON object");
    return read;
}

QString textOf(const Given& g, const char* what) {
    if (g.is != Given::Is::Text) throw BadRequest(std::string(what) + " must be a string");
    return qtext(g.text);
}

std::string sessionOf(const RequestBody& b) {
    if (b.session.is != Given::Is::Text) throw BadRequest("session must be a string");
    return b.session.text;
}

std::map<QString, QString> fieldsOf(RequestBody& b) {
    if (b.fieldsAre == RequestBody::Shape::Missing || b.fieldsAre == RequestBody::Shape::Null) return {};
    if (b.fieldsAre == RequestBody::Shape::Other) throw BadRequest("fields must be an object");
    if (b.fieldNotText) throw BadRequest("a field must be a string");
    return std::move(b.fields);
}

}  // namespace

FormRequest parseFormRequest(std::string_view body) {
    RequestBody b = readBody(body);
    std::string session = sessionOf(b);
    return FormRequest{std::move(session), fieldsOf(b)};
}

DownloadRequest parseDownloadRequest(std::string_view body) {
    const RequestBody b = readBody(body);
    if (b.file.is == Given::Is::Missing) throw BadRequest("file is missing");
    std::string session = sessionOf(b);
    return DownloadRequest{std::move(session), textOf(b.file, "file")};
}

PostedEvent parseEventRequest(std::string_view body) {
    RequestBody b = readBody(body);
    PostedEvent posted;
    posted.session = sessionOf(b);
    EventRequest& r = posted.request;
    r.fields = fieldsOf(b);
    if (b.control.is == Given::Is::Missing) throw BadRequest("control is missing");
    r.event.control = textOf(b.control, "control");
    if (b.event.is == Given::Is::Missing) throw BadRequest("event is missing");
    const QString wireKind = textOf(b.event, "event");
    const std::optional<EventKind> known = eventKindFromWire(wireKind);
    if (!known) throw BadRequest("unknown event kind '" + wireKind.toStdString() + "'");
    r.event.kind = *known;
    if (b.paramsAre == RequestBody::Shape::Other) throw BadRequest("params must be an object");
    if (b.paramsAre == RequestBody::Shape::Object) {
        if (b.whichBad) throw BadRequest("which must be a whole number");
        if (b.which) r.event.which = *b.which;
        if (b.valueBad) throw BadRequest("value must be a string");
        if (b.value) r.event.value = std::move(*b.value);
    }
    return posted;
}

}  // namespace web::detail
