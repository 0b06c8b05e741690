// The takings of a day: groups by type, payment method and user; cancellations on their own and
// taken off the sales of the group they fall in.

#include "office/takings.h"

#include <gtest/gtest.h>

namespace office {
namespace {

// Sale types 95 and 96, entry type 94, cancellation type 91; payment methods 1 and 4; users 1, 2.
const std::vector<TakingsDocument> kDay = {
    {94, 0, 1, 0, false},         // an entry: counted, worth nothing
    {95, 1, 1, 12.4, false},      // cash sale by user 1
    {95, 4, 2, 6.2, false},       // card sale by user 2
    {96, 1, 2, 2.48, false},      // cash sale of the other type
    {91, 4, 1, 6.2, true},        // user 1 cancels the card sale
    {95, 1, 1, 0.1 + 0.2, false}  // an amount with a binary tail
};

const TakingsLine* find(const std::vector<TakingsLine>& lines, int key) {
    for (const TakingsLine& l : lines)
        if (l.key == key) return &l;
    return nullptr;
}

struct GroupCase {
    const char* name;
    std::vector<TakingsLine> Takings::*group;
    int key;
    int documents;
    double sales, cancellations;
};

class TakingsGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(TakingsGroups, CountAndTotalTheirOwnDocuments) {
    const GroupCase& c = GetParam();
    const Takings t = sum_takings(kDay);
    const TakingsLine* line = find(t.*c.group, c.key);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->documents, c.documents);
    EXPECT_DOUBLE_EQ(line->sales, c.sales);
    EXPECT_DOUBLE_EQ(line->cancellations, c.cancellations);
    EXPECT_DOUBLE_EQ(line->net(), c.sales - c.cancellations);
}

INSTANTIATE_TEST_SUITE_P(
    Day, TakingsGroups,
    ::testing::Values(GroupCase{"entry_type", &Takings::by_type, 94, 1, 0, 0},
                      GroupCase{"sale_type", &Takings::by_type, 95, 3, 12.4 + 6.2 + (0.1 + 0.2), 0},
                      GroupCase{"cancellation_type_on_its_own", &Takings::by_type, 91, 1, 0, 6.2},
                      GroupCase{"cash", &Takings::by_payment, 1, 3, 12.4 + 2.48 + (0.1 + 0.2), 0},
                      GroupCase{"card_netted_by_its_cancellation", &Takings::by_payment, 4, 2, 6.2, 6.2},
                      GroupCase{"no_payment_method", &Takings::by_payment, 0, 1, 0, 0},
                      GroupCase{"user_who_cancelled", &Takings::by_user, 1, 4, 12.4 + (0.1 + 0.2), 6.2},
                      GroupCase{"other_user", &Takings::by_user, 2, 2, 6.2 + 2.48, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Takings, EveryGroupingAddsUpToTheDay) {
    const Takings t = sum_takings(kDay);
    EXPECT_EQ(t.day.documents, 6);
    for (const auto* group : {&t.by_type, &t.by_payment, &t.by_user}) {
        int documents = 0;
        double sales = 0, cancellations = 0;
        for (const TakingsLine& l : *group) {
            documents += l.documents;
            sales += l.sales;
            cancellations += l.cancellations;
        }
        EXPECT_EQ(documents, t.day.documents);
        EXPECT_NEAR(sales, t.day.sales, 1e-9);
        EXPECT_NEAR(cancellations, t.day.cancellations, 1e-9);
    }
    EXPECT_NEAR(t.day.net(), 12.4 + 2.48 + 0.3, 1e-9);
}

TEST(Takings, ADayWithoutDocumentsHasNoGroups) {
    const Takings t = sum_takings({});
    EXPECT_EQ(t.day.documents, 0);
    EXPECT_TRUE(t.by_type.empty() && t.by_payment.empty() && t.by_user.empty());
}

}  // namespace
}  // namespace office
