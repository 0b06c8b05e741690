#pragma once
// A plain HTTP/1.1 client for tests: well-formed requests and raw bytes alike, from any loopback
// address (127.0.0.2 and on stand for other computers of the network).

#include <boost/json/object.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace webtest {

struct Reply {
    int status = 0;  // 0: the connection closed without an answer
    std::string body;
    std::string contentType;
    std::string setCookie;
    std::map<std::string, std::string> headers;  // names in lower case
    boost::json::object json() const;            // the body as a JSON object (empty when it is not one)
};

struct Request {
    std::string method = "GET";
    std::string target{};
    std::string body{};              // sent as application/json unless headers name a type
    std::string host = "127.0.0.1";  // the Host header; empty: none
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string from{};  // source address; empty: 127.0.0.1
};

Reply send(uint16_t port, const Request& request);
Reply get(uint16_t port, const std::string& target);
Reply post(uint16_t port, const std::string& target, const std::string& body);
// Sends the bytes as they are and reads one response.
Reply raw(uint16_t port, const std::string& bytes);
// Sends the bytes as they are and reads every response until the server closes (at most 10 s).
// The first `heads` responses are read as answers to HEAD (no body). `closed` tells whether the
// server closed the connection.
std::vector<Reply> exchange(uint16_t port, const std::string& bytes, int heads, bool* closed);
// True when the server closes a connection that sent these bytes and then nothing more.
bool closedAfterIdle(uint16_t port, const std::string& bytes);

// A connection held open from an address, its request left unfinished.
class HeldConnection {
  public:
    HeldConnection(uint16_t port, const std::string& from, const std::string& bytes = "GET / HTTP/1.1\r\n");
    ~HeldConnection();
    HeldConnection(HeldConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;
    void write(const std::string& bytes);
    bool stillOpen();  // the server has not closed it (nothing sent is waiting either)
    // What the server sent before closing or within `seconds` ("" for nothing).
    std::string received(int seconds);

  private:
    int fd_ = -1;
};

}  // namespace webtest
