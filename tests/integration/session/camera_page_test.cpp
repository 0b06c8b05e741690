// A kiosk page at a camera's gate: it looks for the gate's cars more often than a page of no
// gate, which keeps the one-second tick it has without cameras.

#include "park/camera_gates.h"
#include "tests/integration/session/session_fixture.h"

#include <QFile>

#include <chrono>
#include <thread>

namespace session_test {
namespace {

class CameraGatePage : public SessionTest {
  protected:
    void cameras() {
        QFile ini(root + "ornis_park/cameras.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[camera gate1-in]\ndirection=in\ngate=1\nsecret=s3cret\n");
    }
    int tick_interval() { return form->control("IWTimer1").interval(); }
};

TEST_F(CameraGatePage, TicksFourTimesASecondAtAGateAndOnceASecondElsewhere) {
    cameras();
    start();
    form->setStartQuery("gate=1");
    tick();
    EXPECT_EQ(250, tick_interval());
    // The page is told, so the browser's timer follows.
    EXPECT_TRUE(told().changes["IWTimer1"].contains(web::Property::Interval));

    start();  // a page opened without a gate
    tick();
    EXPECT_EQ(1000, tick_interval());
}

// A car at the gate is taken by a tick that checks its plate in the database, so that tick is
// not one the server may answer at once; a quiet gate's tick is.
TEST_F(CameraGatePage, ACarAtTheGateMakesTheNextTickOneThatReads) {
    const web::Event timer{QStringLiteral("IWTimer1"), web::EventKind::Timer, 0, QString()};
    cameras();
    park::CameraGates::shared().clear();
    start();
    form->setStartQuery("gate=1");
    for (int i = 0; i < 200 && !form->answersAtOnce(timer); ++i) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(form->answersAtOnce(timer));
    park::GateRead read;
    read.camera = "gate1-in";
    read.direction = "in";
    read.plate = "ABE1234";
    read.confidence = 0.95;
    read.time = QDateTime::currentDateTime();
    read.arrived = park::CameraGates::Clock::now();
    park::CameraGates::shared().post("1", read, std::chrono::seconds(20));
    EXPECT_FALSE(form->answersAtOnce(timer));
    tick();
    EXPECT_EQ(text("pinakida"), "ABE1234");
    park::CameraGates::shared().clear();
}

}  // namespace
}  // namespace session_test
