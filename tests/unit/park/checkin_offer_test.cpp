// What the check of a plate offers, for every combination of an open stay, the service asked
// for on arrival and a subscription.

#include "park/checkin_offer.h"

#include <gtest/gtest.h>

#include <string>

namespace park {
namespace {

struct Case {
    const char* name;
    bool leaving;
    bool services_first;
    bool subscriber;
    CheckinOffer offer;
};

class CheckinOfferTest : public ::testing::TestWithParam<Case> {};

TEST_P(CheckinOfferTest, OffersWhatTheStayAndTheSettingsCallFor) {
    const Case& c = GetParam();
    EXPECT_EQ(checkin_offer(c.leaving, c.services_first, c.subscriber), c.offer);
}

INSTANTIATE_TEST_SUITE_P(
    Plates, CheckinOfferTest,
    ::testing::Values(
        Case{"arrivingAsksForAPosition", false, false, false, CheckinOffer::Entry},
        Case{"arrivingSubscriberHasNoPosition", false, false, true, CheckinOffer::SubscriberEntry},
        Case{"arrivingWithServicesFirst", false, true, false, CheckinOffer::EntryWithServices},
        // With the service first the subscription is never looked at, on arrival or leaving.
        Case{"arrivingSubscriberWithServicesFirst", false, true, true, CheckinOffer::EntryWithServices},
        Case{"leavingPricesTheStay", true, false, false, CheckinOffer::Checkout},
        Case{"leavingSubscriberPaysNothing", true, false, true, CheckinOffer::SubscriberCheckout},
        Case{"leavingWithServicesFirst", true, true, false, CheckinOffer::CheckoutOfServiceChosenAtEntry},
        Case{"leavingSubscriberWithServicesFirst", true, true, true,
             CheckinOffer::CheckoutOfServiceChosenAtEntry}),
    [](const ::testing::TestParamInfo<Case>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace park
