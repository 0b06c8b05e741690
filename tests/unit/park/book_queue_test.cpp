// Book entries the printer did not take: kept in their file, across a restart too, and written in
// order before any later entry once the printer takes data again.

#include "park/book_queue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace park {
namespace {

using namespace std::chrono_literals;

class BookQueueTest : public ::testing::Test {
  protected:
    // A printer that fails while `stalled`, and keeps what it took.
    BookQueue::Write printer() {
        return [this](const QByteArray& entry) {
            if (stalled) throw std::runtime_error("stalled");
            printed.push_back(entry);
        };
    }
    QString file() const { return dir.filePath("logs/book-lpt1.kept"); }

    QTemporaryDir dir;
    bool stalled = false;
    std::vector<QByteArray> printed;
};

TEST_F(BookQueueTest, AWorkingPrinterTakesEachEntryAndNothingIsKept) {
    BookQueue queue(file());
    EXPECT_EQ(queue.print("IN|ABE1231\r\n", printer(), 1s, "/dev/lp0"), 1);
    EXPECT_EQ(queue.print("IN|ABE1232\r\n", printer(), 1s, "/dev/lp0"), 1);
    EXPECT_EQ(printed, (std::vector<QByteArray>{"IN|ABE1231\r\n", "IN|ABE1232\r\n"}));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(BookQueueTest, EntriesAStalledPrinterLeftArePrintedInOrderBeforeTheNextOne) {
    BookQueue queue(file());
    stalled = true;
    for (const char* entry : {"IN|ABE1231\r\n", "IN|ABE1232\r\n", "OUT|ABE1231\r\n\x1B\x0F"})
        EXPECT_THROW(queue.print(entry, printer(), 1s, "/dev/lp0"), std::runtime_error);
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(queue.kept().size(), 3u);
    EXPECT_TRUE(QFile::exists(file()));

    // The program starts again: the file still holds the three, and they print before the fourth.
    BookQueue restarted(file());
    stalled = false;
    EXPECT_EQ(restarted.print("IN|ABE1233\r\n", printer(), 1s, "/dev/lp0"), 4);
    EXPECT_EQ(printed, (std::vector<QByteArray>{"IN|ABE1231\r\n", "IN|ABE1232\r\n", "OUT|ABE1231\r\n\x1B\x0F",
                                                "IN|ABE1233\r\n"}));
    EXPECT_TRUE(restarted.kept().empty());
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(BookQueueTest, APrinterThatFailsHalfWayKeepsTheRestInOrder) {
    BookQueue queue(file());
    stalled = true;
    EXPECT_THROW(queue.print("1", printer(), 1s, "/dev/lp0"), std::runtime_error);
    EXPECT_THROW(queue.print("2", printer(), 1s, "/dev/lp0"), std::runtime_error);
    // The printer takes one entry and stalls again.
    int budget = 1;
    const BookQueue::Write once = [&](const QByteArray& entry) {
        if (budget-- <= 0) throw std::runtime_error("stalled");
        printed.push_back(entry);
    };
    EXPECT_THROW(queue.print("3", once, 1s, "/dev/lp0"), std::runtime_error);
    EXPECT_EQ(printed, std::vector<QByteArray>{"1"});
    EXPECT_EQ(BookQueue(file()).kept(), (std::deque<QByteArray>{"2", "3"}));
}

}  // namespace
}  // namespace park
