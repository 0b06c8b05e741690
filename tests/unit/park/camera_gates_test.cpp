// The cars at a gate: a camera's repeated reads of one car stay one car, other cars queue.

#include "park/camera_gates.h"
#include "park/camera_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace park {
namespace {

using namespace std::chrono_literals;

GateRead readOf(const QString& camera, const QString& plate, CameraGates::Clock::time_point at) {
    GateRead r;
    r.camera = camera;
    r.plate = plate;
    r.arrived = at;
    return r;
}

TEST(CameraGates, RepeatsOfOneCarUpdateItAndOtherCarsQueue) {
    CameraGates gates;
    const auto t0 = CameraGates::Clock::now();
    const GateRead first = gates.post("1", readOf("in", "IKH4521", t0), 20s);
    // The same car: NEW then UPDATE with the plate read better, and once more in Greek letters.
    EXPECT_EQ(gates.post("1", readOf("in", "IKH4527", t0 + 1s), 20s).car, first.car);
    const GateRead third = gates.post("1", readOf("in", QStringLiteral("ικη-4527"), t0 + 2s), 20s);
    EXPECT_EQ(third.car, first.car);
    EXPECT_EQ(third.version, 3);
    // Another gate, another plate, and the same plate after the window: cars of their own.
    EXPECT_NE(gates.post("2", readOf("in", "IKH4527", t0 + 3s), 20s).car, first.car);
    const GateRead other = gates.post("1", readOf("in", "ZXY9876", t0 + 4s), 20s);
    EXPECT_NE(other.car, first.car);
    EXPECT_NE(gates.post("1", readOf("in", "IKH4527", t0 + 40s), 20s).car, first.car);
    // Two cameras of one gate reading two plates that differ in a letter with no Greek
    // look-alike: two cars, not one.
    const GateRead d = gates.post("1", readOf("in", "ABD1234", t0 + 41s), 20s);
    EXPECT_NE(gates.post("1", readOf("out", "ABS1234", t0 + 42s), 20s).car, d.car);

    ASSERT_TRUE(gates.next("1", 0));
    EXPECT_EQ(gates.next("1", 0)->car, first.car);
    EXPECT_EQ(gates.next("1", first.car)->car, other.car);
    EXPECT_EQ(gates.car("1", first.car)->plate, QStringLiteral("ικη-4527"));
}

// A car's kept row is found by its later reads: a repeat that lost it would start a second row.
TEST(CameraGates, ACarKeepsItsRowAcrossRepeats) {
    CameraGates gates;
    const auto t0 = CameraGates::Clock::now();
    const GateRead first = gates.post("1", readOf("in", "IKH4521", t0), 20s);
    EXPECT_EQ(first.read_id, 0);
    gates.set_read_id("1", first.car, 41);
    EXPECT_EQ(gates.post("1", readOf("in", "IKH4527", t0 + 1s), 20s).read_id, 41);
    EXPECT_EQ(gates.car("1", first.car)->read_id, 41);
    EXPECT_EQ(gates.post("1", readOf("in", "ZXY9876", t0 + 2s), 20s).read_id, 0) << "another car";
}

TEST(CameraSettings, CamerasNeedEveryValueAndPagesFindTheirGate) {
    QTemporaryDir dir;
    const QString file = dir.filePath("cameras.ini");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(
        "[camera gate1-in]\ndirection=in\ngate=1\nsecret=s3cret\n"
        "[camera nosecret]\ndirection=in\ngate=1\n"
        "[camera sideways]\ndirection=up\ngate=1\nsecret=x\n"
        "[gate 2]\naddresses=192.168.1.21, 192.168.1.22\n"
        "[reads]\nlow_confidence=75\nrepeat_seconds=15\n");
    out.close();
    QStringList problems;
    const CameraSettings s = read_camera_settings(file, &problems);
    ASSERT_EQ(s.cameras.size(), 1u);
    EXPECT_EQ(s.cameras[0].secret, "s3cret");
    EXPECT_EQ(problems.size(), 2);
    EXPECT_DOUBLE_EQ(s.low_confidence, 0.75);
    EXPECT_EQ(s.repeat_seconds, 15);
    EXPECT_EQ(gate_of_page(s, "gate=1", "10.0.0.1"), "1");
    EXPECT_EQ(gate_of_page(s, "", "192.168.1.22"), "2");
    EXPECT_EQ(gate_of_page(s, "gate=9", "192.168.1.22"), "");  // asked for a gate that is not there
    EXPECT_EQ(gate_of_page(s, "", "10.0.0.1"), "");
    EXPECT_TRUE(read_camera_settings(dir.filePath("missing.ini")).cameras.empty());
}

}  // namespace
}  // namespace park
