#pragma once
// A multipart/form-data body split into its parts, as devices post a record with files beside it.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct MultipartPart {
    std::string name;         // the form field's name
    std::string fileName;     // empty for a plain field
    std::string contentType;  // empty when the part names none
    std::string body;
};

struct BadMultipart : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The boundary of a multipart Content-Type value; empty when it is not multipart or names none.
std::string multipartBoundary(std::string_view contentType);
// Every part of the body; throws BadMultipart when it does not follow the boundary's frame.
std::vector<MultipartPart> parseMultipart(std::string_view body, std::string_view boundary);

}  // namespace web
