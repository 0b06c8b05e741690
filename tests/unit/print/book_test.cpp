/*
 * Follows a book entry from its text lines to the bytes that reach the printer port. The first
 * test checks the bytes alone, as book_bytes builds them; the others go through the port number,
 * which environment variables can redirect to a file or FIFO. Those tests share a fixture that
 * supplies a temporary folder and clears the variables, so each must set its redirection before it
 * prints. The last one prints from two threads at once and checks that entries stay whole.
 */
#include "park/print_fill.h"
#include "park/printing.h"
#include "platform/print/raw_device.h"
#include "platform/print/system_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

const QByteArray reverseFeed("\x1B\x6A\x96", 3);
// ΣΥΝΟΛΟ 5,00 in code page 737, closed by CR LF. Σ is 0x91 here but 0xD3 in the Windows-1253 case
// below.
const QByteArray exampleLine("\x91\x93\x8C\x8E\x8A\x8E\x20\x35\x2C\x30\x30\x0D\x0A");

TEST(BookBytes, ControlCodesAndGreekCodePage) {
    const QStringList line = {QString::fromUtf8("ΣΥΝΟΛΟ 5,00")};
    struct {
        const char* name;
        bool dos;
        // Counts how often the reverse feed is put before the text. Zero and negative counts both
        // give none.
        int reverse;
        bool margin, condensed;
        QByteArray expected;
    } cases[] = {
        {"default settings", true, 1, false, false, reverseFeed + exampleLine},
        {"no reverse feed", true, 0, false, false, exampleLine},
        {"negative reverse count", true, -2, false, false, exampleLine},
        {"three reverse feeds", true, 3, false, false, reverseFeed + reverseFeed + reverseFeed + exampleLine},
        {"margin then condensed", true, 1, true, true,
         reverseFeed + QByteArray("\x1B\x58\x96\x1B\x0F", 5) + exampleLine},
        {"Windows-1253 without code page 737", false, 0, false, false,
         QByteArray("\xD3\xD5\xCD\xCF\xCB\xCF 5,00\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(park::book_bytes(line, c.dos, c.reverse, c.margin, c.condensed), c.expected);
    }
    // What Windows-1253 cannot hold becomes "?"; the euro sign goes out as "e" in code page 737.
    EXPECT_EQ(park::book_bytes({QString::fromUtf8("a→€"), ""}, true, 0, false, false),
              QByteArray("a?e\r\n\r\n"));
}

class LptPort : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // A value inherited from the shell would redirect the ports whose plain device names are
        // tested.
        qunsetenv("ORNIS_LPT_DEVICE");
    }
    // The environment belongs to the whole process, so a variable left set would send a later
    // test's entries to this test's device.
    void TearDown() override {
        qunsetenv("ORNIS_LPT1_DEVICE");
        qunsetenv("ORNIS_LPT_DEVICE");
    }
    QTemporaryDir dir_;
};

TEST_F(LptPort, PortNumberNamesTheDeviceAndCanBeRedirected) {
    EXPECT_EQ(print::parallelPortDevice(1), "/dev/lp0");
    EXPECT_EQ(print::parallelPortDevice(3), "/dev/lp2");
    // Ports count from 1 and devices from 0, so port 0 has no device and gives an empty name.
    EXPECT_EQ(print::parallelPortDevice(0), "");
    qputenv("ORNIS_LPT_DEVICE", "/dev/usb/lp0");
    qputenv("ORNIS_LPT1_DEVICE", "/tmp/book");
    EXPECT_EQ(print::parallelPortDevice(1), "/tmp/book");
    // A port's own variable wins over the general one. The general one is used as it stands, so
    // port 2 gets /dev/usb/lp0 too.
    EXPECT_EQ(print::parallelPortDevice(2), "/dev/usb/lp0");
}

TEST_F(LptPort, WritesTheWholeEntryToTheDevice) {
    const QString path = dir_.filePath("lp");
    // Creates the file first, because printing does not create a missing device.
    QFile(path).open(QIODevice::WriteOnly);
    qputenv("ORNIS_LPT1_DEVICE", path.toLocal8Bit());
    // Only the low 8 bits of the port number count: 257 is LPT1.
    park::lpt_print(print::systemPrinters(), {QString::fromUtf8("ΣΥΝΟΛΟ 5,00")}, 257, true, 1, false, false);
    park::lpt_print(print::systemPrinters(), {"2"}, 1, true, 0, false, true);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The second entry must follow the first, not overwrite it. The literal is split after \x0F
    // because the 2 would otherwise be read as part of the hex escape. Its 5 bytes are two control
    // bytes, the 2, CR and LF.
    EXPECT_EQ(f.readAll(), reverseFeed + exampleLine +
                               QByteArray("\x1B\x0F"
                                          "2\r\n",
                                          5));
}

TEST_F(LptPort, MissingDeviceIsAnError) {
    qputenv("ORNIS_LPT1_DEVICE", dir_.filePath("absent").toLocal8Bit());
    // Caught by hand because the message matters too: it has to name the device that failed.
    try {
        park::lpt_print(print::systemPrinters(), {"x"}, 1, true, 1, false, false);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("absent"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(QFile::exists(dir_.filePath("absent")));  // a missing port is not created
}

// Entries larger than a pipe's atomic write size, from two threads into one FIFO: each entry
// must arrive whole.
TEST_F(LptPort, ConcurrentEntriesNeverInterleave) {
    const QString fifo = dir_.filePath("fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    qputenv("ORNIS_LPT1_DEVICE", fifo.toLocal8Bit());

    constexpr int entries = 40;
    const QString lineA(100000, 'A'), lineB(100000, 'B');
    QByteArray received;
    std::thread reader([&] {
        // Opened for reading and writing, the FIFO never reports an end between entries.
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_RDWR);
        if (fd < 0) return;
        // Each entry is 100000 letters plus CR LF, so the reader waits for 80 times 100002 bytes,
        // 8000160 in all.
        const qsizetype total = 2 * entries * (100000 + 2);
        char buf[65536];
        while (received.size() < total) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) break;  // a safety net against a hang, not a timing check
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            received.append(buf, n);
        }
        ::close(fd);
    });
    auto writer = [&](const QString& line) {
        for (int i = 0; i < entries; ++i)
            park::lpt_print(print::systemPrinters(), {line}, 1, false, 0, false, false);
    };
    std::thread a(writer, lineA), b(writer, lineB);
    a.join();
    b.join();
    // The reader stops once it has the full count. Only after this join may received be read here,
    // as nothing else guards it.
    reader.join();

    ASSERT_EQ(received.size(), 2 * entries * 100002);
    // Walks in steps of one entry. Either thread may come first, so A or B is accepted, but each
    // step must hold a single letter and its line end.
    for (qsizetype at = 0; at < received.size(); at += 100002) {
        const char c = received[at];
        ASSERT_TRUE(c == 'A' || c == 'B');
        ASSERT_EQ(received.mid(at, 100002), QByteArray(100000, c) + "\r\n") << "entry at " << at;
    }
}

}  // namespace
