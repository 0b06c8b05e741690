// The camera address over real HTTP: reads refused for their secret, camera, size, rate or shape
// get their 4xx and leave the gate's cars and the picture folder as they were.

#include "park/camera_endpoint.h"
#include "platform/web/server.h"
#include "tests/integration/web/http_client.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Reads in binary mode so the bytes arrive as stored: a multipart body depends on its exact CRLF
// line ends, and the broken cases cut these bodies at fixed offsets.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ORNIS_SOURCE_DIR) + "/tests/fixtures/camera/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // The text of such a file goes into a header line as it is, so a line end left at its tail
    // would end the header early. Text of nothing but line ends becomes empty, since npos + 1 is
    // 0.
    if (name.ends_with(".content-type")) text.erase(text.find_last_not_of("\r\n") + 1);
    return text;
}

// One camera, whose values the tests repeat: "gate1-in" ends the posted path, "1" is the gate
// asked for its next car, and the last value is the secret the headers carry.
park::CameraSettings settings(int readsPerMinute) {
    park::CameraSettings s;
    s.cameras.push_back({"gate1-in", "in", "1", "s3cret"});
    s.reads_per_minute = readsPerMinute;
    return s;
}

class CameraEndpointTest : public testing::Test {
  protected:
    void SetUp() override { start(120); }
    // Can be called again within a test: SetUp starts with 120 reads a minute, and a later call
    // puts a new endpoint and server in place. The port may change with it, so post() asks the
    // server for it each time.
    void start(int readsPerMinute) {
        // The old server goes first, because its route holds the old endpoint through the shared
        // pointer captured below.
        server_.reset();
        endpoint_ =
            std::make_shared<park::CameraEndpoint>(settings(readsPerMinute), pictures(), gates_, nullptr);
        web::ServerOptions o;
        o.address = "127.0.0.1";
        // Port 0 lets the system pick a free one, so runs side by side don't collide.
        o.port = 0;
        server_ = std::make_unique<web::Server>(o, std::map<std::string, web::FormFactory>{});
        // The route brings its own body limit and is in place before the server starts taking
        // requests.
        server_->addPostRoute(park::CameraEndpoint::kPrefix, park::CameraEndpoint::kBodyLimit,
                              [e = endpoint_](const web::PostRequest& r) { return e->handle(r); });
        server_->start();
    }
    QString pictures() const { return dir_.filePath("pictures"); }
    // Counts files one folder below pictures(), not those lying directly in it. A folder that was
    // never created lists nothing and gives 0.
    int picturesKept() const {
        int n = 0;
        for (const QString& day : QDir(pictures()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            n += int(QDir(pictures() + "/" + day).entryList(QDir::Files).size());
        return n;
    }
    // The headers are taken by value because the content type is appended to them before sending.
    webtest::Reply post(const std::string& target, const std::string& body, const std::string& type,
                        std::vector<std::pair<std::string, std::string>> headers) {
        webtest::Request r;
        r.method = "POST";
        r.target = target;
        r.body = body;
        headers.emplace_back("Content-Type", type);
        r.headers = std::move(headers);
        return webtest::send(server_->port(), r);
    }

    // Members are destroyed in reverse order: the server stops before the endpoint, the gates and
    // the picture folder that its route works with.
    QTemporaryDir dir_;
    park::CameraGates gates_;
    std::shared_ptr<park::CameraEndpoint> endpoint_;
    std::unique_ptr<web::Server> server_;
};

// One refused request and the status it must get; the name becomes the test's suffix, so it must
// be unique and fit for an identifier.
struct Refused {
    const char* name;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string type;
    int status;
};

class RefusedReads : public CameraEndpointTest, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedReads, ChangeNothing) {
    const Refused& c = GetParam();
    const webtest::Reply reply = post(c.target, c.body, c.type, c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_FALSE(gates_.next("1", 0));
    EXPECT_EQ(picturesKept(), 0);
    // The secret never comes back in an answer.
    EXPECT_EQ(reply.body.find("s3cret"), std::string::npos);
}

const std::string kTarget = "/$/camera/gate1-in";
const std::pair<std::string, std::string> kToken{"Authorization", "Token s3cret"};

// The first three cases vary only the credentials. The unknown camera and the broken bodies come
// with the right token, so their 404 and 400 cannot stem from a refused secret. The broken bodies
// are valid fixtures cut short.
INSTANTIATE_TEST_SUITE_P(
    Reads, RefusedReads,
    testing::Values(
        Refused{
            "NoSecret", kTarget, {}, fixture("anpr-event.formdata"), fixture("anpr-event.content-type"), 401},
        Refused{"WrongSecret",
                kTarget,
                {{"Authorization", "Token s3creT"}},
                fixture("anpr-event.formdata"),
                fixture("anpr-event.content-type"),
                401},
        Refused{"WrongBasicPassword",
                kTarget,
                {{"Authorization", "Basic YWRtaW46d3Jvbmc="}},
                fixture("anpr-event.formdata"),
                fixture("anpr-event.content-type"),
                401},
        Refused{"UnknownCamera",
                "/$/camera/gate9-in",
                {kToken},
                fixture("recognition-webhook.json"),
                "application/json",
                404},
        Refused{"BrokenJson",
                kTarget,
                {kToken},
                fixture("recognition-webhook.json").substr(0, 300),
                "application/json",
                400},
        Refused{
            "BrokenXml", kTarget, {kToken}, fixture("anpr-event.xml").substr(0, 400), "application/xml", 400},
        Refused{"BrokenMultipart",
                kTarget,
                {kToken},
                fixture("anpr-event.formdata").substr(0, 1500),
                fixture("anpr-event.content-type"),
                400}),
    [](const testing::TestParamInfo<Refused>& p) { return std::string(p.param.name); });

TEST_F(CameraEndpointTest, AReadOverTwoMegabytesIsRefusedAtItsHead) {
    // The server answers as soon as the length is known, so only the head is sent (a whole body
    // would meet a closed connection).
    const std::string head = "POST " + kTarget +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Token s3cret\r\n"
                             "Content-Type: " +
                             fixture("anpr-event.content-type") +
                             "\r\nContent-Length: " + std::to_string(park::CameraEndpoint::kBodyLimit + 1) +
                             "\r\n\r\n";
    // The announced length is one byte over the limit, the smallest that must be refused.
    EXPECT_EQ(webtest::raw(server_->port(), head).status, 413);
    EXPECT_FALSE(gates_.next("1", 0));
    EXPECT_EQ(picturesKept(), 0);
}

TEST_F(CameraEndpointTest, AReadWithItsSecretJoinsTheGateWithItsPicture) {
    const webtest::Reply reply =
        post(kTarget, fixture("anpr-event.formdata"), fixture("anpr-event.content-type"),
             {{"Authorization", "Basic YWRtaW46czNjcmV0"}});  // admin:s3cret
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto car = gates_.next("1", 0);
    // Stops the test here if no car came, since the lines below dereference it.
    ASSERT_TRUE(car);
    EXPECT_EQ(car->plate, QStringLiteral("ΙΚΗ4521"));
    EXPECT_EQ(car->direction, "in");
    EXPECT_FALSE(car->thumbnail.isEmpty());
    EXPECT_EQ(picturesKept(), 1);
}

// A camera's picture is larger than a page's request may be: its read is taken whole, its length
// measured against the camera's own limit and not the pages'.
TEST_F(CameraEndpointTest, AReadLargerThanAPagesRequestIsTaken) {
    std::string body = fixture("recognition-webhook.json");
    body.append(300 * 1024, ' ');  // a picture's size; JSON takes the spaces
    const auto reply = post(kTarget, body, "application/json", {kToken});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_TRUE(gates_.next("1", 0));
}

TEST_F(CameraEndpointTest, AFloodIsCappedPerCamera) {
    start(1);  // one read a minute after the first burst
    int accepted = 0, refused = 0;
    // A reply counts only if it is 200 or 429. Any other status, say 500, adds 0 to refused, so
    // the sum ends below 30 and the last check fails.
    for (int i = 0; i < 30; ++i) {
        const auto reply = post(kTarget, fixture("recognition-webhook.json"), "application/json", {kToken});
        (reply.status == 200 ? accepted : refused) += reply.status == 200 || reply.status == 429;
    }
    EXPECT_GT(refused, 0);
    // At most 21 of the 30 may pass, so at least 9 must be refused.
    EXPECT_LE(accepted, 21);
    EXPECT_EQ(accepted + refused, 30);
}

}  // namespace
