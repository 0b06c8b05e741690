// The car tones reach a kiosk on another machine of the LAN through its page, whatever the
// server's own speaker can do.

#include "business_fixture.h"

namespace {

using business_test::BusinessTest;

TEST_F(BusinessTest, AKioskElsewhereOnTheLanPlaysTheCarTonesItself) {
    start();
    form->setClientAddress("192.0.2.7");  // an address of no interface of this machine
    const auto tones = [&] {
        std::vector<std::pair<int, int>> played;
        for (const auto& t : told().tones) played.emplace_back(t.hertz, t.milliseconds);
        return played;
    };
    const std::vector<std::pair<int, int>> arrival{{3500, 200}}, departure{{2500, 200}};
    tones();
    // A plate the check does not look at sounds nothing.
    send("kataxvrhsh", "click", {{"pinakida", "AB1"}});
    EXPECT_TRUE(tones().empty());
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    EXPECT_EQ(tones(), arrival);
    send("IWButton2", "click", {{"park_position", ""}});
    EXPECT_TRUE(tones().empty());
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    EXPECT_EQ(tones(), departure);
}

}  // namespace
