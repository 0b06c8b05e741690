#pragma once
// A plain HTTP/1.1 client for tests: well-formed requests and raw bytes alike.

#include <boost/json/object.hpp>

#include <cstdint>
#include <string>

namespace webtest {

struct Reply {
    int status = 0;  // 0: the connection closed without an answer
    std::string body;
    std::string contentType;
    std::string setCookie;
    boost::json::object json() const;  // the body as a JSON object (empty when it is not one)
};

Reply get(uint16_t port, const std::string& target);
Reply post(uint16_t port, const std::string& target, const std::string& body);
// Sends the bytes as they are and reads one response.
Reply raw(uint16_t port, const std::string& bytes);
// True when the server closes a connection that sent these bytes and then nothing more.
bool closedAfterIdle(uint16_t port, const std::string& bytes);

}  // namespace webtest
