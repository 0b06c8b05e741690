// Which read of the parked list a page may take instead of reading for itself.

#include "park/parked_list_reads.h"

#include <gtest/gtest.h>

namespace {

using park::ParkedListReads;
using namespace std::chrono_literals;

std::shared_ptr<const park::ParkedRows> rows(const QString& plate) {
    return std::make_shared<const park::ParkedRows>(park::ParkedRows{{plate}, {QStringLiteral("1")}});
}

TEST(ParkedListReads, AReadServesOnlyPagesWhoseGeneratorAndTimeItCovers) {
    ParkedListReads reads;
    EXPECT_FALSE(reads.reusable(-1, {}).rows);  // nothing read yet
    ParkedListReads::Read read = reads.begin(7);
    read.rows = rows(QStringLiteral("ABE1234"));
    reads.publish(read);
    struct Case {
        const char* name;
        int atLeast;
        ParkedListReads::Clock::time_point notBefore;
        bool taken;
    };
    const Case cases[] = {
        {"the value it began at", 7, {}, true},
        {"an older value", 3, {}, true},
        {"a value it began before", 8, {}, false},
        {"a look once more anchored at its own start", 7, read.began, true},
        {"a look once more due after it began", 7, read.began + 1ns, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reads.reusable(c.atLeast, c.notBefore).rows != nullptr, c.taken);
    }
}

TEST(ParkedListReads, AReadKnowsTheHighestValueAnyPageSawBeforeIt) {
    ParkedListReads reads;
    reads.begin(9);
    const ParkedListReads::Read later = reads.begin(5);  // this page's tick saw an older value
    EXPECT_EQ(later.generator, 9);
}

TEST(ParkedListReads, TheReadThatBeganLastIsKeptWhicheverFinishesFirst) {
    ParkedListReads reads;
    ParkedListReads::Read early = reads.begin(1);
    ParkedListReads::Read late = reads.begin(2);
    ASSERT_GT(late.began, early.began);
    late.rows = rows(QStringLiteral("LATE"));
    early.rows = rows(QStringLiteral("EARLY"));
    reads.publish(late);
    reads.publish(early);
    const ParkedListReads::Read kept = reads.reusable(0, {});
    ASSERT_TRUE(kept.rows);
    EXPECT_EQ(kept.rows->items, QStringList{QStringLiteral("LATE")});
    EXPECT_EQ(kept.generator, 2);
}

TEST(ParkedListReads, PagesOfOneListShareItsReadsAndOtherListsDoNot) {
    const auto one = ParkedListReads::shared(QStringLiteral("db-a|94"));
    EXPECT_EQ(ParkedListReads::shared(QStringLiteral("db-a|94")), one);
    EXPECT_NE(ParkedListReads::shared(QStringLiteral("db-b|94")), one);
    EXPECT_NE(ParkedListReads::shared(QStringLiteral("db-a|95")), one);
}

}  // namespace
