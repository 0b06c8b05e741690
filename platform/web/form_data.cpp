#include "form_data.h"

#include "ascii.h"

#include <algorithm>
#include <cctype>

namespace web {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A parameter (name="value" or name=value) of a header value such as Content-Disposition.
std::string parameter(std::string_view value, std::string_view name) {
    const std::string low = asciiLower(value);
    for (std::size_t at = low.find(name); at != std::string::npos; at = low.find(name, at + 1)) {
        // Whole parameter names only: "name" must not match inside "filename".
        if (at > 0 && low[at - 1] != ';' && low[at - 1] != ' ' && low[at - 1] != '\t') continue;
        std::size_t p = at + name.size();
        while (p < value.size() && value[p] == ' ') ++p;
        if (p >= value.size() || value[p] != '=') continue;
        ++p;
        while (p < value.size() && value[p] == ' ') ++p;
        if (p < value.size() && value[p] == '"') {
            const std::size_t end = value.find('"', p + 1);
            if (end == std::string_view::npos) throw BadMultipart("unterminated quoted parameter");
            return std::string(value.substr(p + 1, end - p - 1));
        }
        const std::size_t end = value.find(';', p);
        return std::string(trim(value.substr(p, end == std::string_view::npos ? end : end - p)));
    }
    return {};
}

}  // namespace

std::string multipartBoundary(std::string_view contentType) {
    if (!asciiLower(contentType).starts_with("multipart/")) return {};
    try {
        return parameter(contentType, "boundary");
    } catch (const BadMultipart&) {
        return {};
    }
}

std::vector<MultipartPart> parseMultipart(std::string_view body, std::string_view boundary) {
    if (boundary.empty() || boundary.size() > 200) throw BadMultipart("no usable boundary");
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t at = body.find(delimiter);
    if (at == std::string_view::npos) throw BadMultipart("the boundary does not occur");
    std::vector<MultipartPart> parts;
    for (;;) {
        at += delimiter.size();
        if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
        if (body.substr(at, 2) != "\r\n") throw BadMultipart("a delimiter line is broken");
        at += 2;
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string_view::npos) throw BadMultipart("a part has no end of headers");
        MultipartPart part;
        for (std::string_view head = body.substr(at, headEnd - at); !head.empty();) {
            const std::size_t eol = head.find("\r\n");
            const std::string_view line = head.substr(0, eol);
            head.remove_prefix(eol == std::string_view::npos ? head.size() : eol + 2);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) throw BadMultipart("a part header has no colon");
            const std::string name = asciiLower(trim(line.substr(0, colon)));
            const std::string_view value = trim(line.substr(colon + 1));
            if (name == "content-disposition") {
                part.name = parameter(value, "name");
                part.fileName = parameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = std::string(value);
            }
        }
        const std::size_t start = headEnd + 4;
        const std::size_t next = body.find("\r\n" + delimiter, start);
        if (next == std::string_view::npos) throw BadMultipart("a part does not end");
        part.body = std::string(body.substr(start, next - start));
        parts.push_back(std::move(part));
        at = next + 2;
    }
}

}  // namespace web
