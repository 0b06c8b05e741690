// A book printer that takes nothing holds up only the pages printing on it, and only until the
// printout's deadline: every confirmation comes back with the book error, the documents stay
// written, and an idle page's tick answers meanwhile.

#include "business_fixture.h"
#include "kiosk_pages.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace business_test {
namespace {

using namespace std::chrono_literals;
using kiosk_pages::Answer;
using kiosk_pages::Page;

class StuckBookTest : public BusinessTest {
  protected:
    void TearDown() override {
        if (reader_ >= 0) ::close(reader_);
        reader_ = -1;
        qunsetenv("ORNIS_LPT_DEVICE");
        BusinessTest::TearDown();
    }
    // A FIFO as the book device; `open_and_fill` keeps it open for reading and fills it, so that
    // the device is there but takes no more data.
    QString stuck_device(bool open_and_fill) {
        const QString fifo = root + "lp-stuck";
        EXPECT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        if (open_and_fill) {
            reader_ = ::open(fifo.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
            EXPECT_GE(reader_, 0);
            const std::string block(4096, 'x');
            while (::write(reader_, block.data(), block.size()) > 0) {
            }
            EXPECT_EQ(errno, EAGAIN);
        }
        return fifo;
    }
    int reader_ = -1;
};

TEST_F(StuckBookTest, ConfirmationsReturnWithTheBookErrorAndOtherPagesAnswer) {
    const struct {
        const char* name;
        bool open_and_fill;
    } cases[] = {{"a FIFO nobody reads", false}, {"a full FIFO whose reader takes nothing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {  // a fresh installation for each case
            TearDown();
            SetUp();
        }
        const QString device = stuck_device(c.open_and_fill);
        qputenv("ORNIS_LPT_DEVICE", device.toUtf8());
        QFile book(root + "ornis_park/bookin.txt");
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write("IN|#PLA|#NUM\r\n");
        book.close();
        park_ini("productcode=PARK-IN\nbookformin=bookin.txt\nlptdos=0\nlptreverse=0");
        {
            kiosk_pages::Kiosk kiosk(program_file);
            // As many confirming pages as the server has workers, and one idle page.
            std::vector<std::unique_ptr<Page>> pages;
            for (int i = 0; i < 9; ++i) pages.push_back(std::make_unique<Page>(kiosk.port()));
            std::vector<std::future<Answer>> confirmed;
            for (int i = 0; i < 8; ++i)
                confirmed.push_back(std::async(std::launch::async, [&, i] {
                    return pages[i]->check_in("ABE12" + std::to_string(30 + i));
                }));
            std::this_thread::sleep_for(300ms);  // the confirmations are on their way
            auto idle = std::async(std::launch::async, [&] { return pages[8]->tick(); });
            EXPECT_EQ(kiosk_pages::await(idle, 60s).status, 200);
            for (auto& f : confirmed) {
                const Answer a = kiosk_pages::await(f, 60s);
                EXPECT_EQ(a.status, 200);
                EXPECT_NE(a.all_alerts().find(device.toStdString()), std::string::npos) << a.all_alerts();
            }
            // The book error came after the documents were written.
            EXPECT_EQ(documents(94), 8);
            EXPECT_EQ(pages[0]->tick().status, 200);
        }
    }
}

}  // namespace
}  // namespace business_test
