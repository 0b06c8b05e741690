/*
 * Checks the text shown for callers and how a line device turns driver reports into state and
 * signals. The tests script the driver, which reports rings and identifications to the device. The
 * device keeps the formatted parties of the current call and emits signals that the fixture
 * counts. It has to be enabled and made active before a call is reported, and each new ring clears
 * what the previous call left.
 */
#include "platform/line/caller_text.h"
#include "platform/line/line_device.h"
#include "platform/line/scripted_line.h"

#include <gtest/gtest.h>

using namespace line;

TEST(CallerText, NamesAndNumbersAsTheDeviceShowsThem) {
    // A letter is raised at the start and after a space, and the others are lowered. An apostrophe
    // starts no new word, and repeated or leading spaces are kept.
    struct Case {
        QString raw, name;
    } names[] = {{"CITY TAXI", "City Taxi"}, {"o'BRIEN  jo", "O'brien  Jo"}, {"", ""}, {"  x", "  X"}};
    for (const auto& c : names) EXPECT_EQ(formatName(c.raw), c.name) << c.raw.toStdString();

    // Digits fill groups of three, three and four, and asterisks pad the empty places: "0123"
    // leaves six of ten open. Digits past the tenth stay in the last group, and an empty number
    // gets no padding.
    struct NumberCase {
        QString raw, masked;
    } numbers[] = {
        {"0123456789", "012-345-6789"},
        {"0123", "012-3**-****"},
        {"2105551234567", "210-555-1234567"},  // a long number keeps every digit
        {"", ""},
    };
    for (const auto& c : numbers) EXPECT_EQ(maskNumber(c.raw), c.masked) << c.raw.toStdString();
}

class LineDeviceTest : public ::testing::Test {
  protected:
    // The driver member is declared before the device because the device is built from it. The
    // fixture keeps the pointer to script calls and does not delete it.
    LineDeviceTest() : driver(new ScriptedLineDriver({"Line A", "Line B"})), device(driver) {
        device.enable();
        QObject::connect(&device, &LineDevice::offering, [this] { ++offerings; });
        QObject::connect(&device, &LineDevice::callerIdReceived, [this] { ++callers; });
        QObject::connect(&device, &LineDevice::connectedIdReceived, [this] { ++connecteds; });
    }
    static PartyId party(QString number, QString name, quint32 flags) {
        PartyId p;
        p.number = std::move(number);
        p.name = std::move(name);
        p.flags = flags;
        return p;
    }

    ScriptedLineDriver* driver;
    LineDevice device;
    int offerings = 0, callers = 0, connecteds = 0;
};

TEST_F(LineDeviceTest, OneIdentificationEventPerPartyAndCall) {
    device.setActive(true);
    driver->ring(7);
    EXPECT_EQ(device.callerId().flags & PartyAddress, 0u) << "no identification before it arrives";

    driver->identifyCaller(7, party("0123456789", "CITY TAXI", PartyAddress | PartyName));
    // A second report for the same call carries another number, so if it replaced the first, the
    // number check below would show it as well as the counter.
    driver->identifyCaller(7, party("0999999999", "OTHER", PartyAddress | PartyName));
    driver->identifyConnected(7, party("2101234567", "DESK", PartyAddress));
    driver->identifyConnected(7, party("2100000000", "", PartyAddress));
    EXPECT_EQ(offerings, 1);
    EXPECT_EQ(callers, 1);
    EXPECT_EQ(connecteds, 1);
    EXPECT_EQ(device.callerId().number, "012-345-6789");
    EXPECT_EQ(device.callerId().name, "City Taxi");
    EXPECT_EQ(device.connectedId().number, "210-123-4567");

    // The next call starts afresh.
    driver->ring(8);
    EXPECT_TRUE(device.callerId().number.isEmpty());
    driver->identifyCaller(8, party("0999999999", "", PartyAddress));
    EXPECT_EQ(callers, 2);
}

TEST_F(LineDeviceTest, UnknownIdentificationRaisesNothingButMarkersDo) {
    device.setActive(true);
    driver->ring(1);
    driver->identifyCaller(1, party("", "", PartyUnknown));
    // Neither report may use up the one event of the call, since the blocked report that follows
    // on the same call must still raise it.
    driver->identifyCaller(1, party("", "", PartyUnavailable));
    EXPECT_EQ(callers, 0);

    PartyId blocked = party("", "", PartyBlocked);
    blocked.blocked = true;
    driver->identifyCaller(1, blocked);
    EXPECT_EQ(callers, 1);
    EXPECT_TRUE(device.callerId().blocked);
}

TEST_F(LineDeviceTest, OpeningReportsTheBackendsErrorAndABadIdKeepsTheDevice) {
    device.setPrivileges(PrivilegeMonitor | PrivilegeOwner);
    device.setDeviceId(1);
    driver->failOpen(1, {LineInvalMediaMode, "media mode"});
    device.setActive(true);
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.lastError(), LineInvalMediaMode);
    EXPECT_EQ(device.lastErrorText(), "media mode");

    // Only ids 0 and 1 exist here. A refused id sets the error and leaves the earlier choice of 1
    // in place.
    device.setDeviceId(5);
    EXPECT_EQ(device.lastError(), LineBadDeviceId);
    EXPECT_EQ(device.deviceId(), 1);
    device.setDeviceId(0);
    device.setActive(true);
    EXPECT_TRUE(device.active());
    EXPECT_EQ(driver->openDevice(), 0);
    EXPECT_EQ(driver->lastPrivileges(), PrivilegeMonitor | PrivilegeOwner);
    device.setActive(false);
    EXPECT_FALSE(driver->isOpen());
}

TEST(LineDeviceEmpty, NoDeviceCannotBeOpened) {
    LineDevice device(new ScriptedLineDriver({}));
    device.enable();
    device.setDeviceId(0);
    device.setActive(true);
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.lastError(), LineBadDeviceId);
    EXPECT_FALSE(device.lastErrorText().isEmpty());
}
