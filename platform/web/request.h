#pragma once
// The requests a page sends, read from their JSON bodies. Anything malformed, of a wrong
// type or too deeply nested is a BadRequest; nothing else is trusted about the body.

#include "event_pipeline.h"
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

struct PostedEvent {
    std::string session;
    EventRequest request;
};

// A file the page was offered: its session and the token of the offer.
struct DownloadRequest {
    std::string session;
    QString file;
};

FormRequest parseFormRequest(std::string_view body);
DownloadRequest parseDownloadRequest(std::string_view body);
PostedEvent parseEventRequest(std::string_view body);

}  // namespace web::detail
