#pragma once
// The two requests a page sends, read from their JSON bodies. Anything malformed, of a wrong
// type or too deeply nested is a BadRequest; nothing else is trusted about the body.

#include "form.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace web::detail {

struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FormRequest {
    std::string session;
    std::map<QString, QString> fields;
};

struct EventRequest {
    std::string session;
    Event event;
    std::map<QString, QString> fields;
};

FormRequest parseFormRequest(std::string_view body);
EventRequest parseEventRequest(std::string_view body);
bool knownEventKind(const QString& kind);

}  // namespace web::detail
