// Plate reads as senders post them: each accepted shape from its fixture (tests/fixtures/camera,
// built from the senders' published field lists), and broken bodies refused.

#include "park/camera_read.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace park {
namespace {

// Opened as binary so that line ends and picture bytes arrive unchanged, since multipart bodies
// and the picture comparison depend on them. A file that cannot be opened gives an empty string,
// not an error.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ORNIS_SOURCE_DIR) + "/tests/fixtures/camera/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drops the line end a text file closes with, which would otherwise become part of the content
// type and its boundary. An empty string is returned as it is.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// One accepted body and everything the parser must get out of it. The body is always a fixture
// name, while the content type may be either a name or a value.
struct Shape {
    const char* name;
    const char* body;
    const char* contentType;  // a fixture holding it, or the value itself
    QString plate;
    double confidence;
    QString direction;
    QStringList candidates;
    const char* picture;  // the fixture picture it must carry, or ""
    QDateTime time;
};

class CameraShapes : public testing::TestWithParam<Shape> {};

TEST_P(CameraShapes, ReadFromItsFixture) {
    const Shape& s = GetParam();
    // The suffix decides: recognition-webhook-with-image.content-type is read from disk,
    // application/json is used as written. Multipart types have a file of their own because their
    // boundary must match the one inside the body.
    const std::string type = std::string(s.contentType).ends_with(".content-type")
                                 ? trimmed(fixture(s.contentType))
                                 : std::string(s.contentType);
    const CameraRead read = parse_camera_read(fixture(s.body), type);
    EXPECT_EQ(read.plate, s.plate);
    EXPECT_DOUBLE_EQ(read.confidence, s.confidence);
    EXPECT_EQ(read.direction, s.direction);
    EXPECT_EQ(read.candidates, s.candidates);
    // QDateTime compares moments, not their written form. An expected time built without Qt::UTC
    // is local time, as in the case with the image.
    EXPECT_EQ(read.time, s.time);
    // Tests the first character, so "" means that the read must carry no picture at all. Otherwise
    // the picture must equal the fixture byte for byte.
    if (*s.picture)
        EXPECT_EQ(read.picture, QByteArray::fromStdString(fixture(s.picture)));
    else
        EXPECT_TRUE(read.picture.isEmpty());
}

// The 412 milliseconds are part of the expectation, so a parser that cuts the time to whole
// seconds fails.
const QDateTime kUtc = QDateTime(QDate(2026, 12, 14), QTime(9, 31, 7, 412), Qt::UTC);

// Plates are expected unfolded, in lower case Latin or in Greek capitals. The two XML cases differ
// only in the picture: the same record must read alike alone or inside a multipart body.
INSTANTIATE_TEST_SUITE_P(Fixtures, CameraShapes,
                         testing::Values(Shape{"RecognitionWebhookJson",
                                               "recognition-webhook.json",
                                               "application/json",
                                               "ikh4521",
                                               0.947,
                                               "225",
                                               {"ikh4527", "1kh4521"},
                                               "",
                                               kUtc},
                                         Shape{"RecognitionWebhookWithImage",
                                               "recognition-webhook-with-image.formdata",
                                               "recognition-webhook-with-image.content-type",
                                               "ykp3310",
                                               0.611,
                                               "",
                                               {"ykr3310"},
                                               "car-scene.jpg",
                                               QDateTime(QDate(2026, 12, 14), QTime(9, 40, 12, 30))},
                                         Shape{"CameraAnprXmlWithPictures",
                                               "anpr-event.formdata",
                                               "anpr-event.content-type",
                                               QStringLiteral("ΙΚΗ4521"),
                                               0.92,
                                               "forward",
                                               {},
                                               "car-scene.jpg",
                                               QDateTime(QDate(2026, 12, 14), QTime(9, 45, 3), Qt::UTC)},
                                         Shape{"CameraAnprXmlAlone",
                                               "anpr-event.xml",
                                               "application/xml",
                                               QStringLiteral("ΙΚΗ4521"),
                                               0.92,
                                               "forward",
                                               {},
                                               "",
                                               QDateTime(QDate(2026, 12, 14), QTime(9, 45, 3), Qt::UTC)}),
                         [](const testing::TestParamInfo<Shape>& p) { return std::string(p.param.name); });

// Here the body is the content itself, unlike in Shape, and a std::string because several cases
// cut a fixture short.
struct Broken {
    const char* name;
    std::string body;
    std::string contentType;
};

class BrokenReads : public testing::TestWithParam<Broken> {};

TEST_P(BrokenReads, AreRefused) {
    // Only BadCameraRead passes. Another exception type, or a read returned from half a body,
    // fails the case.
    EXPECT_THROW(parse_camera_read(GetParam().body, GetParam().contentType), BadCameraRead);
}

// The multipart cases break one thing each: the end is cut off at 900 bytes, the boundary is a
// different one, the boundary is not named, or a properly closed body holds a picture but no
// record. The fixtures are read when the tests are registered, before any of them runs.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BrokenReads,
    testing::Values(
        Broken{"JsonCutShort", fixture("recognition-webhook.json").substr(0, 200), "application/json"},
        Broken{"JsonWithoutResults", R"({"data": {"camera_id": "x"}})", "application/json"},
        Broken{"XmlCutShort", fixture("anpr-event.xml").substr(0, 300), "application/xml"},
        Broken{"XmlOfAnotherKind", "<Metadata><licensePlate>ABC1234</licensePlate></Metadata>", "text/xml"},
        Broken{"MultipartWithoutEnd", fixture("anpr-event.formdata").substr(0, 900),
               "multipart/form-data; boundary=MIME_boundary"},
        Broken{"MultipartOfAnotherBoundary", fixture("anpr-event.formdata"),
               "multipart/form-data; boundary=other"},
        Broken{"MultipartWithoutBoundary", fixture("anpr-event.formdata"), "multipart/form-data"},
        Broken{"MultipartWithoutRecord",
               "--b\r\nContent-Disposition: form-data; name=\"upload\"\r\nContent-Type: "
               "image/jpeg\r\n\r\nxx\r\n--b--\r\n",
               "multipart/form-data; boundary=b"},
        Broken{"PlainText", "ABC1234", "text/plain"}),
    [](const testing::TestParamInfo<Broken>& p) { return std::string(p.param.name); });

// An empty results list is a valid answer with an empty plate, whereas a body with no results at
// all is refused, as JsonWithoutResults shows. Callers therefore have to look at the plate as well
// as catch the exception.
TEST(CameraReads, APictureWithoutPlateIsNoRead) {
    // Services post for every picture, plates or none; cameras say "unknown" for an unread plate.
    EXPECT_TRUE(parse_camera_read(R"({"data": {"results": []}})", "application/json").plate.isEmpty());
    std::string xml = fixture("anpr-event.xml");
    // The length is counted in bytes: three Greek letters of two bytes each and four digits make
    // 10. If the fixture no longer held this plate, find would return npos and replace would
    // throw, so the test cannot pass on an unchanged record.
    xml.replace(xml.find("ΙΚΗ4521"), std::string("ΙΚΗ4521").size(), "unknown");
    EXPECT_TRUE(parse_camera_read(xml, "application/xml").plate.isEmpty());
}

TEST(CameraReads, TheSurestOfSeveralPlatesIsTaken) {
    // The surer plate stands second, 0.9 after 0.4, so a parser that simply takes the first result
    // fails.
    const CameraRead read = parse_camera_read(
        R"({"data": {"results": [{"plate": "abc1111", "score": 0.4}, {"plate": "abc2222", "score": 0.9}]}})",
        "application/json");
    EXPECT_EQ(read.plate, "abc2222");
}

}  // namespace
}  // namespace park
