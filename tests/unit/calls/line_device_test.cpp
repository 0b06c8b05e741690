#include "platform/line/caller_text.h"
#include "platform/line/line_device.h"
#include "platform/line/scripted_line.h"

#include <gtest/gtest.h>

using namespace line;

TEST(CallerText, NamesAndNumbersAsTheDeviceShowsThem) {
    struct Case {
        QString raw, name;
    } names[] = {{"CITY TAXI", "City Taxi"}, {"o'BRIEN  jo", "O'brien  Jo"}, {"", ""}, {"  x", "  X"}};
    for (const auto& c : names) EXPECT_EQ(format_name(c.raw), c.name) << c.raw.toStdString();

    struct NumberCase {
        QString raw, masked;
    } numbers[] = {
        {"0123456789", "012-345-6789"},
        {"0123", "012-3**-****"},
        {"2105551234567", "210-555-1234567"},  // a long number keeps every digit
        {"", ""},
    };
    for (const auto& c : numbers) EXPECT_EQ(mask_number(c.raw), c.masked) << c.raw.toStdString();
}

class LineDeviceTest : public ::testing::Test {
  protected:
    LineDeviceTest() : driver(new ScriptedLineDriver({"Line A", "Line B"})), device(driver) {
        device.enable();
        QObject::connect(&device, &LineDevice::offering, [this] { ++offerings; });
        QObject::connect(&device, &LineDevice::caller_id_received, [this] { ++callers; });
        QObject::connect(&device, &LineDevice::connected_id_received, [this] { ++connecteds; });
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
    device.set_active(true);
    driver->ring(7);
    EXPECT_EQ(device.caller_id().flags & PartyAddress, 0u) << "no identification before it arrives";

    driver->identify_caller(7, party("0123456789", "CITY TAXI", PartyAddress | PartyName));
    driver->identify_caller(7, party("0999999999", "OTHER", PartyAddress | PartyName));
    driver->identify_connected(7, party("2101234567", "DESK", PartyAddress));
    driver->identify_connected(7, party("2100000000", "", PartyAddress));
    EXPECT_EQ(offerings, 1);
    EXPECT_EQ(callers, 1);
    EXPECT_EQ(connecteds, 1);
    EXPECT_EQ(device.caller_id().number, "012-345-6789");
    EXPECT_EQ(device.caller_id().name, "City Taxi");
    EXPECT_EQ(device.connected_id().number, "210-123-4567");

    // The next call starts afresh.
    driver->ring(8);
    EXPECT_TRUE(device.caller_id().number.isEmpty());
    driver->identify_caller(8, party("0999999999", "", PartyAddress));
    EXPECT_EQ(callers, 2);
}

TEST_F(LineDeviceTest, UnknownIdentificationRaisesNothingButMarkersDo) {
    device.set_active(true);
    driver->ring(1);
    driver->identify_caller(1, party("", "", PartyUnknown));
    driver->identify_caller(1, party("", "", PartyUnavailable));
    EXPECT_EQ(callers, 0);

    PartyId blocked = party("", "", PartyBlocked);
    blocked.blocked = true;
    driver->identify_caller(1, blocked);
    EXPECT_EQ(callers, 1);
    EXPECT_TRUE(device.caller_id().blocked);
}

TEST_F(LineDeviceTest, OpeningReportsTheBackendsErrorAndABadIdKeepsTheDevice) {
    device.set_privileges(PrivilegeMonitor | PrivilegeOwner);
    device.set_device_id(1);
    driver->fail_open(1, {LineInvalMediaMode, "media mode"});
    device.set_active(true);
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.last_error(), LineInvalMediaMode);
    EXPECT_EQ(device.last_error_text(), "media mode");

    device.set_device_id(5);
    EXPECT_EQ(device.last_error(), LineBadDeviceId);
    EXPECT_EQ(device.device_id(), 1);
    device.set_device_id(0);
    device.set_active(true);
    EXPECT_TRUE(device.active());
    EXPECT_EQ(driver->open_device(), 0);
    EXPECT_EQ(driver->last_privileges(), PrivilegeMonitor | PrivilegeOwner);
    device.set_active(false);
    EXPECT_FALSE(driver->is_open());
}

TEST(LineDeviceEmpty, NoDeviceCannotBeOpened) {
    LineDevice device(new ScriptedLineDriver({}));
    device.enable();
    device.set_device_id(0);
    device.set_active(true);
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.last_error(), LineBadDeviceId);
    EXPECT_FALSE(device.last_error_text().isEmpty());
}
