#include "platform/line/line_device.h"
#include "platform/line/modem_line.h"
#include "pty_pair.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace line;

namespace {

// The test plays the modem on the far end of a pty pair.
class ModemTest : public ::testing::Test {
  protected:
    ModemTest()
        : ptys(dir.path() + QStringLiteral("/modem"), dir.path() + QStringLiteral("/line")),
          driver(new ModemLineDriver({ptys.a()})),
          device(driver),
          offered(driver, &LineDriver::offered),
          ended(driver, &LineDriver::callEnded),
          identified(&device, &LineDevice::callerIdReceived) {
        // Short gaps keep the test quick; each call is closed by waiting for its end.
        driver->setCallGapMs(300);
        driver->setSettleMs(200);
    }

    void SetUp() override {
        ASSERT_TRUE(ptys.ready());
        ASSERT_TRUE(open_far_end(modem, ptys.b()));
        device.enable();
        ASSERT_EQ(device.deviceNames().size(), 1);
        device.setActive(true);
        ASSERT_TRUE(device.active()) << device.lastErrorText().toStdString();
    }

    // Waits for the next command the line sends to the modem.
    QByteArray command() {
        QByteArray line;
        const bool got = QTest::qWaitFor(
            [&] {
                modem.waitForReadyRead(10);
                received += modem.readAll();
                const auto end = received.indexOf('\r');
                if (end < 0) return false;
                line = received.left(end);
                received.remove(0, end + 1);
                return true;
            },
            10000);
        return got ? line : QByteArray("<nothing>");
    }

    QTemporaryDir dir;
    PtyPair ptys;
    QSerialPort modem;
    QByteArray received;
    ModemLineDriver* driver;
    LineDevice device;
    QSignalSpy offered, ended, identified;
};

}  // namespace

TEST_F(ModemTest, AsksForCallerIdAndFallsBackToTheOtherCommand) {
    EXPECT_EQ(command(), "AT+VCID=1");
    send(modem, "AT+VCID=1\r\r\nERROR\r\n");
    EXPECT_EQ(command(), "AT#CID=1");
    send(modem, "\r\nOK\r\n");

    // Reopening asks again; a modem that accepts the first command hears nothing more.
    device.setActive(false);
    device.setActive(true);
    EXPECT_EQ(command(), "AT+VCID=1");
    send(modem, "OK\r\nRING\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered.count() == 1; }, 10000));
    modem.waitForReadyRead(50);
    EXPECT_EQ(received + modem.readAll(), "");
}

TEST_F(ModemTest, ReportLinesMakeOneIdentificationPerCall) {
    ASSERT_EQ(command(), "AT+VCID=1");
    send(modem, "OK\r\n");

    struct Case {
        const char* what;
        QByteArray report;
        QString number, name;
        quint32 flags;
        bool blocked, out_of_area;
    } cases[] = {
        {"blanks around =",
         "RING\r\n\r\nDATE = 0221\r\nTIME = 1405\r\nNMBR = 0123456789\r\nNAME = CITY TAXI\r\n",
         "012-345-6789", "City Taxi", PartyAddress | PartyName, false, false},
        {"no blanks, no name", "RING\r\nDATE=0221\r\nTIME=1406\r\nNMBR=2105551234\r\nNAME=O\r\n",
         "210-555-1234", "", PartyAddress, false, false},
        {"blocked", "RING\r\nDATE=0221\r\nTIME=1407\r\nNMBR=P\r\nNAME=P\r\n", "", "", PartyBlocked, true,
         false},
        {"out of area", "RING\r\nDATE = 0221\r\nTIME = 1408\r\nNMBR = O\r\nNAME = O\r\n", "", "",
         PartyOutOfArea, false, true},
        {"a second NMBR is ignored", "RING\r\nNMBR = 0123456789\r\nNMBR = 0999999999\r\nRING\r\n",
         "012-345-6789", "", PartyAddress, false, false},
        {"identification before the first ring", "DATE=0221\r\nTIME=1409\r\nNMBR=0123\r\nNAME=JO\r\nRING\r\n",
         "012-3**-****", "Jo", PartyAddress | PartyName, false, false},
    };
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        send(modem, c.report);
        ++calls;
        // The call ends once the rings stop; everything it sent has been read by then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == calls; }, 10000));
        EXPECT_EQ(offered.count(), calls);
        ASSERT_EQ(identified.count(), calls);
        const PartyId& party = device.callerId();
        EXPECT_EQ(party.number, c.number);
        EXPECT_EQ(party.name, c.name);
        EXPECT_EQ(party.flags, c.flags);
        EXPECT_EQ(party.blocked, c.blocked);
        EXPECT_EQ(party.outOfArea, c.out_of_area);
    }
    EXPECT_EQ(device.callerId().date, "0221");
    EXPECT_EQ(device.callerId().time, "1409");
}

// The caller window reopens the line from inside the identification event, which the modem
// raises while it is still reading the report lines: the next call must come through as well.
TEST_F(ModemTest, TheLineCanBeReopenedFromInsideItsOwnEvent) {
    ASSERT_EQ(command(), "AT+VCID=1");
    send(modem, "OK\r\n");
    QStringList numbers;
    QObject::connect(&device, &LineDevice::callerIdReceived, &device, [&] {
        numbers << device.callerId().number;
        device.setActive(false);
        device.setActive(true);
    });
    for (const char* number : {"0123456789", "2105551234"}) {
        SCOPED_TRACE(number);
        // NMBR and NAME in one read: the identification is complete before the read returns.
        send(modem, QByteArray("RING\r\nNMBR=") + number + "\r\nNAME=CITY TAXI\r\n");
        EXPECT_EQ(command(), "AT+VCID=1") << "the reopened line asks for caller ID again";
        send(modem, "OK\r\n");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return numbers.size() == 2; }, 10000));
    EXPECT_EQ(numbers, QStringList({"012-345-6789", "210-555-1234"}));
    EXPECT_TRUE(device.active());
}

namespace {

// Descriptors of this process that lead to the given device.
int descriptors_on(const QString& device) {
    int count = 0;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == device) ++count;
    return count;
}

}  // namespace

// A modem unplugged: the port is let go at once (not read again and again), the loss is reported,
// and the line comes back by itself when the device does, asking for caller ID again.
TEST(ModemUnplugged, IsLetGoReportedAndReopenedWhenItReturns) {
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/modem");
    auto ptys = std::make_unique<PtyPair>(link, dir.path() + QStringLiteral("/far"));
    ASSERT_TRUE(ptys->ready());
    auto* driver = new ModemLineDriver({link});
    driver->setRetryMs(100);
    LineDevice device(driver);
    QSignalSpy lost(&device, &LineDevice::deviceLost), restored(&device, &LineDevice::deviceRestored),
        identified(&device, &LineDevice::callerIdReceived);
    device.enable();
    device.setActive(true);
    ASSERT_TRUE(device.active());
    const QString pts = QFileInfo(link).canonicalFilePath();
    ASSERT_EQ(descriptors_on(pts), 1);

    ptys.reset();  // the far end goes away: reads on the port now fail
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 10000));
    EXPECT_TRUE(lost.front().front().toString().contains(link));
    EXPECT_EQ(descriptors_on(pts), 0) << "the dead port is closed";
    QTest::qWait(300);  // a few retries while it is away
    EXPECT_EQ(lost.count(), 1) << "reported once";
    EXPECT_EQ(restored.count(), 0);

    PtyPair back(link, dir.path() + QStringLiteral("/far"));
    ASSERT_TRUE(back.ready());
    QSerialPort modem;
    ASSERT_TRUE(open_far_end(modem, back.b()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored.count() == 1; }, 10000));
    QByteArray heard;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            modem.waitForReadyRead(10);
            heard += modem.readAll();
            return heard.contains("AT+VCID=1\r");
        },
        10000));
    send(modem, "OK\r\nRING\r\nNMBR=2105551234\r\nNAME=CITY TAXI\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return identified.count() == 1; }, 10000));
    EXPECT_EQ(device.callerId().number, "210-555-1234");
    EXPECT_TRUE(device.active());
}

TEST(ModemOpen, AMissingPortIsABadDeviceWithItsReason) {
    LineDevice device(new ModemLineDriver({QStringLiteral("/nonexistent/ttyX")}));
    device.enable();
    device.setActive(true);
    EXPECT_FALSE(device.active());
    EXPECT_EQ(device.lastError(), LineBadDeviceId);
    EXPECT_TRUE(device.lastErrorText().contains("/nonexistent/ttyX"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
