// HTTPS on the server's own port: TLS and plain clients side by side, plain HTTP refused where the
// site says so, the page's origin under https, and handshakes that never end cut like stalled
// requests. The certificate is the server's own, made as the program makes it.

#include "platform/web/self_signed_certificate.h"
#include "web_fixture.h"

#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
// Asio's inlined code trips gcc's null-dereference analysis and its TSan fence warning; the
// headers are not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace {

using webtest::HeldConnection;
using webtest::Reply;
using webtest::send;
using webtest::WebServer;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

struct TlsRequest {
    http::verb method = http::verb::get;
    std::string target;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string serverName = "127.0.0.1";  // what the client checks the certificate against
};

// SetUp prepares the certificate but starts no server, so each test picks its own policy for plain
// HTTP and its own limits through startHttps(). The certificate in own serves both sides: the
// server presents it, and tls() trusts it.
class WebHttps : public WebServer {
  protected:
    void SetUp() override {
        // A failed ASSERT returns from SetUp here, so no certificate is made without a folder to
        // hold it.
        ASSERT_TRUE(dir.isValid());
        own = web::ensureSelfSignedCertificate(dir.filePath("https").toStdString(), "test server",
                                               {"localhost", "127.0.0.1", "kiosk.lan"});
    }
    // With plainHttp true the port serves plain requests beside TLS; with false it redirects page
    // loads and refuses the rest. adjust runs after the TLS options are set, so it can change them
    // too, and an empty one is skipped.
    void startHttps(bool plainHttp, std::function<void(web::ServerOptions&)> adjust = {}) {
        startServer([&](web::ServerOptions& o) {
            o.tls = web::TlsOptions{own.certificateFile, own.keyFile, plainHttp};
            if (adjust) adjust(o);
        });
    }

    // One request over TLS, the server's certificate checked as a browser that trusts it would.
    // Status 0: the handshake or the request failed.
    Reply tls(const TlsRequest& r) const {
        Reply out;
        try {
            asio::io_context ioc;
            ssl::context context(ssl::context::tls_client);
            // No system authority vouches for a self-signed certificate, so its own file is loaded
            // as the trusted root. Without this line verify_peer would fail every handshake.
            context.load_verify_file(own.certificateFile);
            context.set_verify_mode(ssl::verify_peer);
            // Chain trust alone says nothing about the name. This callback also compares
            // serverName, host name or IP address, with what the certificate carries.
            context.set_verify_callback(ssl::host_name_verification(r.serverName));
            ssl::stream<asio::ip::tcp::socket> stream(ioc, context);
            stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
            stream.handshake(ssl::stream_base::client);
            http::request<http::string_body> req{r.method, r.target, 11};
            req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
            if (!r.body.empty()) req.set(http::field::content_type, "application/json");
            // set() replaces a field of the same name, so a caller's header wins over the Host and
            // Content-Type set above.
            for (const auto& [name, value] : r.headers) req.set(name, value);
            req.body() = r.body;
            // Content-Length is worked out from the body, so this has to come after the body is
            // assigned and before the write.
            req.prepare_payload();
            http::write(stream, req);
            beast::flat_buffer buffer;
            http::response<http::string_body> res;
            http::read(stream, buffer, res);
            // The status is filled in only once a whole response has been read, so an exception
            // from any earlier step leaves it at its initial value and the catch below puts the
            // reason in the body.
            out.status = res.result_int();
            out.body = res.body();
            for (const auto& f : res) {
                std::string name(f.name_string());
                // Names are lower-cased so that tests can look them up in one spelling. The cast
                // is needed because tolower is undefined for negative char values. If a header
                // repeats, the last value stays.
                for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                out.headers[name] = std::string(f.value());
            }
        } catch (const std::exception& e) {
            out.body = e.what();
        }
        return out;
    }
    // Loads the start page over TLS and picks the 32 hex digits of its session out of the markup.
    // Any failure gives an empty string, which callers must check before they use the session.
    std::string tlsSession() const {
        const Reply r = tls({.target = "/$/start"});
        std::smatch m;
        if (r.status != 200 || !std::regex_search(r.body, m, std::regex("data-session=\"([0-9a-f]{32})\"")))
            return {};
        // The match holds iterators into r.body, so the reply has to stay a named local until this
        // copy is made.
        return m[1];
    }
    // Clicks the "add" control of a page over TLS. The session is pasted into the JSON unescaped,
    // which works because tlsSession() returns hex digits only.
    Reply tlsEvent(const std::string& session, const std::string& origin) const {
        return tls({.method = http::verb::post,
                    .target = "/$/event",
                    .body = R"({"session":")" + session + R"(","control":"add","event":"click"})",
                    .headers = {{"Origin", origin}}});
    }
    std::string origin(const char* scheme) const {
        return std::string(scheme) + "127.0.0.1:" + std::to_string(port);
    }

    // The folder and the key and certificate in it are deleted when the fixture is destroyed.
    QTemporaryDir dir;
    web::SelfSignedCertificate own;
};

TEST_F(WebHttps, TlsAndPlainClientsShareThePort) {
    startHttps(true);
    const std::string session = tlsSession();
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(tlsEvent(session, origin("https://")).status, 200);
    // Plain HTTP, where the site keeps it, is served as before.
    const std::string plain = startSession();
    EXPECT_EQ(event(plain, "add").status, 200);
    EXPECT_EQ(webtest::get(port, "/$/runtime.js").status, 200);
}

// A page's origin is its scheme too: a POST over TLS from an http page (or the other way round)
// comes from another site.
TEST_F(WebHttps, AnOriginOfTheOtherSchemeIsForeign) {
    // Plain HTTP has to stay on here. If it were refused, the plain POST at the end would get its
    // 403 for that reason and prove nothing about the origin.
    startHttps(true);
    const std::string secure = tlsSession();
    ASSERT_FALSE(secure.empty());
    EXPECT_EQ(tlsEvent(secure, origin("https://")).status, 200);
    // Host and port match the server's here, so the scheme is the only difference that can cause
    // the refusal.
    EXPECT_EQ(tlsEvent(secure, origin("http://")).status, 403);
    EXPECT_EQ(tlsEvent(secure, "https://evil.example").status, 403);
    const std::string plain = startSession();
    const Reply fromHttps =
        send(port, {.method = "POST",
                    .target = "/$/event",
                    .body = R"({"session":")" + plain + R"(","control":"add","event":"click"})",
                    .headers = {{"Origin", origin("https://")}}});
    EXPECT_EQ(fromHttps.status, 403);
}

TEST_F(WebHttps, RefusedPlainHttpSendsPagesToHttpsAndActsOnNothing) {
    startHttps(false);
    const Reply page = webtest::get(port, "/$/start?gate=2");
    EXPECT_EQ(page.status, 308);
    // The redirect is expected to keep the path and the query.
    EXPECT_EQ(page.headers.at("location"), "https://127.0.0.1/$/start?gate=2");
    // The redirect is built from the request's Host, port included. The port stays the same
    // because TLS is answered on the same one.
    const Reply named = send(port, {.target = "/$/start", .host = "kiosk.lan:" + std::to_string(port)});
    EXPECT_EQ(named.headers.at("location"), "https://kiosk.lan:" + std::to_string(port) + "/$/start");
    struct Case {
        const char* what;
        webtest::Request request;
    };
    // Only a page load is redirected. Posts and the script get 403, and so does a page load with
    // an empty Host, which leaves no name to build a Location from.
    const Case refused[] = {
        {"an event", {.method = "POST", .target = "/$/event", .body = "{}"}},
        {"the form", {.method = "POST", .target = "/$/form", .body = "{}"}},
        {"the runtime", {.target = "/$/runtime.js"}},
        {"a page under no Host", {.target = "/$/start", .host = ""}},
    };
    for (const Case& c : refused) EXPECT_EQ(send(port, c.request).status, 403) << c.what;
    // This count has to be read before tlsSession() below, which makes a page of its own.
    EXPECT_EQ(probe.created.load(), 0) << "no plain request made a page";
    const std::string session = tlsSession();
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(tlsEvent(session, origin("https://")).status, 200);
}

TEST_F(WebHttps, TheOwnCertificateIsCheckedByName) {
    startHttps(true);
    EXPECT_EQ(tls({.target = "/$/runtime.css", .serverName = "kiosk.lan"}).status, 200);
    EXPECT_EQ(tls({.target = "/$/runtime.css", .serverName = "localhost"}).status, 200);
    // The target, address and Host header are the same as in the two requests above, so the name
    // check alone makes this one fail.
    EXPECT_EQ(tls({.target = "/$/runtime.css", .serverName = "elsewhere.lan"}).status, 0)
        << "a name the certificate does not carry fails the handshake";
}

// A TLS client that starts and never finishes holds no thread and is cut at the first request's
// deadline; at the cap on connections it gives way to a new client.
TEST_F(WebHttps, HandshakesThatNeverEndAreCutAndGiveWay) {
    // The 60s idle timeout is kept far from the 1s request deadline so that the two cannot be
    // confused. With a single I/O thread, a handshake that blocked it would hold up every other
    // client, the last request of this test included.
    startHttps(true, [](web::ServerOptions& o) {
        o.requestTimeout = 1s;
        o.idleTimeout = 60s;
        o.maxConnections = 3;
        o.ioThreads = 1;
    });
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A TLS record header announcing a handshake, then less than it announced.
    const std::string partialHello = std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    const Case cases[] = {
        {"nothing sent", ""},
        {"one byte of a record", std::string("\x16", 1)},
        {"a hello cut short", partialHello},
        {"no TLS after the record header", std::string("\x16\x03\x01\x00\x05", 5) + "GET /"},
    };
    for (const Case& c : cases) {
        HeldConnection conn(port, "127.0.0.2", c.bytes);
        const std::string answer = conn.received(20);
        EXPECT_FALSE(conn.stillOpen()) << c.what;
        // An error answer in plain text is acceptable before the close; any 2xx status is not.
        EXPECT_EQ(answer.find("HTTP/1.1 2"), std::string::npos) << c.what;
    }
    std::vector<HeldConnection> stalled;
    for (int i = 0; i < 3; ++i) stalled.emplace_back(port, "127.0.0." + std::to_string(10 + i), partialHello);
    // The pause lets the server take in all three before the next client comes. It must stay well
    // under the 1s deadline, or the stalled connections could be cut by that instead of giving
    // way.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(tls({.target = "/$/runtime.css"}).status, 200) << "a stalled handshake gave way";
}

TEST_F(WebHttps, ACertificateThatCannotBeUsedStopsTheStart) {
    const std::string other = dir.filePath("other").toStdString();
    // The second pair lives in its own folder, so own stays intact. Its key is valid in itself and
    // wrong only beside the other certificate.
    const auto second = web::ensureSelfSignedCertificate(other, "another", {"localhost"});
    const std::string missing = dir.filePath("missing.pem").toStdString();
    struct Case {
        const char* what;
        std::string certificate, key;
    };
    const Case cases[] = {
        {"no certificate file", missing, own.keyFile},
        {"no key file", own.certificateFile, missing},
        {"a key of another certificate", own.certificateFile, second.keyFile},
        {"the key given as the certificate", own.keyFile, own.keyFile},
    };
    for (const Case& c : cases) {
        web::ServerOptions o;
        o.address = "127.0.0.1";
        // Port 0 lets the system choose a free port, so a start cannot fail because the port is
        // taken.
        o.port = 0;
        o.tls = web::TlsOptions{c.certificate, c.key, true};
        web::Server s(o, [this] { return std::make_unique<webtest::TestForm>(probe); });
        // Only start() is inside the check: the constructor has to accept the bad files, and the
        // error has to come when the server starts.
        EXPECT_THROW(s.start(), std::runtime_error) << c.what;
    }
    // The fixture's matching pair does start, so the refusals above come from the files and not
    // from the setup.
    EXPECT_NO_THROW(startHttps(true));
}

// These tests work on the certificate files alone and start no server. folder() names a subfolder
// that does not exist yet, so ensureSelfSignedCertificate() has to create it.
class OwnCertificate : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string folder() const { return dir.filePath("https").toStdString(); }
};

TEST_F(OwnCertificate, IsMadeOnceOwnerOnlyAndKeptWhileGood) {
    const auto first = web::ensureSelfSignedCertificate(folder(), "kiosk", {"kiosk.lan", "192.168.1.5"});
    EXPECT_TRUE(first.made);
    struct stat st {};
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    // st_mode also carries the file type, so it is masked down to the permission bits before
    // comparing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const std::string& file : {first.keyFile, first.certificateFile}) {
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    // Same folder and same names: the stored pair has to be reused, since a new certificate would
    // have to be trusted again on every device.
    const auto again = web::ensureSelfSignedCertificate(folder(), "kiosk", {"kiosk.lan", "192.168.1.5"});
    EXPECT_FALSE(again.made);
    EXPECT_EQ(again.fingerprint, first.fingerprint);
    // That is 95 characters: 32 groups of two with a separator between neighbours, 64 + 31.
    EXPECT_EQ(first.fingerprint.size(), 32u * 3 - 1);
}

TEST_F(OwnCertificate, AKeyThatNoLongerMatchesOrIsUnreadableIsMadeAgain) {
    const auto first = web::ensureSelfSignedCertificate(folder(), "kiosk", {"localhost"});
    const auto other =
        web::ensureSelfSignedCertificate(dir.filePath("other").toStdString(), "x", {"localhost"});
    std::remove(first.keyFile.c_str());
    {
        // The inner block closes both streams, so the copied key is fully on disk before the next
        // call reads it.
        std::ifstream in(other.keyFile);
        std::ofstream out(first.keyFile);
        out << in.rdbuf();
    }
    const auto mismatched = web::ensureSelfSignedCertificate(folder(), "kiosk", {"localhost"});
    EXPECT_TRUE(mismatched.made);
    // A new fingerprint shows that the certificate was replaced along with the key, not just
    // paired with a fresh one.
    EXPECT_NE(mismatched.fingerprint, first.fingerprint);
    {
        std::ofstream out(mismatched.certificateFile);
        out << "not a certificate";
    }
    EXPECT_TRUE(web::ensureSelfSignedCertificate(folder(), "kiosk", {"localhost"}).made);
}

// What a tablet that installed it checks: the certificate is its own authority, for a server, and
// covers the names and addresses given and no other.
TEST_F(OwnCertificate, VerifiesForItsNamesAsATrustedServerCertificate) {
    // In OpenSSL's list syntax a comma starts a new entry, so the last name, taken over as it
    // stands, would add "x" as a host. The "x" case below expects that it is not covered.
    const auto own = web::ensureSelfSignedCertificate(
        folder(), "kiosk", {"kiosk.lan", "192.168.1.5", "fe80::1", "bad name,DNS:x"});
    std::FILE* f = std::fopen(own.certificateFile.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(cert, nullptr);
    // Verifies the certificate against a store that holds nothing but itself, so it is both the
    // server's certificate and the trusted root. Each call builds a fresh store and context, so no
    // name carries over from one case to the next.
    auto verifies = [&](const std::string& name, bool address) {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_add_cert(store, cert);
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, cert, nullptr);
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
        X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
        // Addresses and host names are separate kinds of entry in a certificate, so each is
        // checked through its own parameter.
        if (address)
            X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
        else
            X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
        // Errors can be reported as 0 or as a negative number, so only exactly 1 counts as
        // verified.
        const bool ok = X509_verify_cert(ctx) == 1;
        X509_STORE_CTX_free(ctx);
        // The store took its own reference to the certificate, so freeing it leaves cert usable
        // for the next case.
        X509_STORE_free(store);
        return ok;
    };
    struct Case {
        std::string name;
        bool address, covered;
    };
    const Case cases[] = {
        {"kiosk.lan", false, true},  {"192.168.1.5", true, true},  {"fe80::1", true, true},
        {"other.lan", false, false}, {"192.168.1.6", true, false}, {"x", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(verifies(c.name, c.address), c.covered) << c.name;
    X509_free(cert);
}

// Trusted as an authority on a tablet, the certificate vouches for its own names only: what its
// key signs for another host fails the check, what it signs for one of its names passes.
TEST_F(OwnCertificate, VouchesForNoOtherHost) {
    const auto own = web::ensureSelfSignedCertificate(folder(), "kiosk", {"kiosk.lan", "192.168.1.5"});
    std::FILE* f = std::fopen(own.certificateFile.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    X509* authority = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    f = std::fopen(own.keyFile.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EVP_PKEY* authorityKey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(authority, nullptr);
    ASSERT_NE(authorityKey, nullptr);
    EVP_PKEY* leafKey = EVP_EC_gen("P-256");
    auto verifyError = [&](const std::string& alternative) {
        X509* leaf = X509_new();
        X509_set_version(leaf, X509_VERSION_3);
        ASN1_INTEGER_set(X509_get_serialNumber(leaf), 2);
        // Starting a minute in the past keeps the new certificate from counting as not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(leaf), -60);
        X509_gmtime_adj(X509_getm_notAfter(leaf), 3600);
        X509_set_pubkey(leaf, leafKey);
        // The issuer has to equal the authority's subject, or the verifier would not find the
        // authority when it builds the chain.
        X509_set_issuer_name(leaf, X509_get_subject_name(authority));
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, authority, leaf, nullptr, nullptr, 0);
        X509_EXTENSION* names =
            X509V3_EXT_nconf_nid(nullptr, &context, NID_subject_alt_name, alternative.c_str());
        // The extension is copied into the certificate, so the original is freed right after; -1
        // appends it at the end.
        X509_add_ext(leaf, names, -1);
        X509_EXTENSION_free(names);
        // The signature covers everything set so far, so signing has to come last.
        X509_sign(leaf, authorityKey, EVP_sha256());
        X509_STORE* store = X509_STORE_new();
        X509_STORE_add_cert(store, authority);
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, leaf, nullptr);
        // No expected host is set here, so a refusal over names comes from the authority's own
        // limits and not from a mismatch with the host asked for.
        X509_VERIFY_PARAM_set_purpose(X509_STORE_CTX_get0_param(ctx), X509_PURPOSE_SSL_SERVER);
        // The error code lives in the context and has to be read before that is freed.
        const int error = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
        X509_STORE_CTX_free(ctx);
        X509_STORE_free(store);
        X509_free(leaf);
        return error;
    };
    EXPECT_EQ(verifyError("DNS:kiosk.lan"), X509_V_OK);
    EXPECT_EQ(verifyError("IP:192.168.1.5"), X509_V_OK);
    // The exact code matters: it says that the name lies outside what the authority permits, where
    // a bad signature or date would give another error.
    EXPECT_EQ(verifyError("DNS:bank.example"), X509_V_ERR_PERMITTED_VIOLATION);
    EXPECT_EQ(verifyError("IP:10.0.0.1"), X509_V_ERR_PERMITTED_VIOLATION);
    EVP_PKEY_free(leafKey);
    EVP_PKEY_free(authorityKey);
    X509_free(authority);
}

}  // namespace
