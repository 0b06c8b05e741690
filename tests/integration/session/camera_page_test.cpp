// A kiosk page at a camera's gate: it looks for the gate's cars more often than a page of no
// gate, which keeps the one-second tick it has without cameras.

#include "tests/integration/session/session_fixture.h"

#include <QFile>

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

}  // namespace
}  // namespace session_test
