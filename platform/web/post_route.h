#pragma once
// Plain POST routes beside the forms: a device (not a page) posts to a path under a prefix and
// gets a JSON answer. They have a body limit of their own and run on the worker pool.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace web {

struct PostRequest {
    std::string target;                                        // the whole path, without a query
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::string peer;  // the sender's address
    // The first header of that (lower-case) name; empty when absent.
    std::string header(const std::string& name) const {
        for (const auto& [n, v] : headers)
            if (n == name) return v;
        return {};
    }
};

struct PostReply {
    int status = 200;
    std::string json;  // the answer's body
};

using PostHandler = std::function<PostReply(const PostRequest&)>;

}  // namespace web
