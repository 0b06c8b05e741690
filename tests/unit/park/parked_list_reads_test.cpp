// Which read of the parked list a page may take instead of reading for itself.

#include "park/parked_list_reads.h"

#include <gtest/gtest.h>

namespace {

using park::ParkedListReads;

std::shared_ptr<const park::ParkedRows> rows(const QString& plate) {
    return std::make_shared<const park::ParkedRows>(
        park::ParkedRows{{park::ParkedCar{{}, plate, {}, QStringLiteral("1")}}, {}, {}});
}

// One read, begun after a page saw the generator at 7, asked for by a later page.
struct Asked {
    const char* name;
    int atLeast;       // the generator value the asking page saw
    bool anchored;     // a look once more anchored at the read's start
    int afterStartNs;  // how long after that start the look once more is due
    bool taken;
};

class ParkedListReadServes : public ::testing::TestWithParam<Asked> {};

TEST_P(ParkedListReadServes, OnlyPagesWhoseGeneratorAndTimeItCovers) {
    ParkedListReads reads;
    EXPECT_FALSE(reads.reusable(-1, {}).rows);  // nothing read yet
    ParkedListReads::Read read = reads.begin(7);
    read.rows = rows(QStringLiteral("ABE1234"));
    reads.publish(read);
    const Asked& c = GetParam();
    const ParkedListReads::Clock::time_point notBefore =
        c.anchored ? read.began + std::chrono::nanoseconds(c.afterStartNs)
                   : ParkedListReads::Clock::time_point{};
    EXPECT_EQ(reads.reusable(c.atLeast, notBefore).rows != nullptr, c.taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParkedListReadServes,
                         ::testing::Values(Asked{"theValueItBeganAt", 7, false, 0, true},
                                           Asked{"anOlderValue", 3, false, 0, true},
                                           Asked{"aValueItBeganBefore", 8, false, 0, false},
                                           Asked{"aLookOnceMoreDueAtItsStart", 7, true, 0, true},
                                           Asked{"aLookOnceMoreDueAfterItBegan", 7, true, 1, false}),
                         [](const ::testing::TestParamInfo<Asked>& case_info) {
                             return std::string(case_info.param.name);
                         });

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
    ASSERT_EQ(kept.rows->cars.size(), 1U);
    EXPECT_EQ(kept.rows->cars.front().plate, QStringLiteral("LATE"));
    EXPECT_EQ(kept.generator, 2);
}

TEST(ParkedListReads, PagesOfOneListShareItsReadsAndOtherListsDoNot) {
    const auto one = ParkedListReads::shared(QStringLiteral("db-a|94"));
    EXPECT_EQ(ParkedListReads::shared(QStringLiteral("db-a|94")), one);
    EXPECT_NE(ParkedListReads::shared(QStringLiteral("db-b|94")), one);
    EXPECT_NE(ParkedListReads::shared(QStringLiteral("db-a|95")), one);
}

}  // namespace
