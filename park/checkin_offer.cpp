/*
 * Two-step choice without state: leaving picks the check-out or entry half, then services_first
 * wins over subscriber in both halves.
 */
#include "park/checkin_offer.h"

namespace park {

CheckinOffer checkin_offer(bool leaving, bool services_first, bool subscriber) {
    if (leaving) {
        if (services_first) return CheckinOffer::CheckoutOfServiceChosenAtEntry;
        return subscriber ? CheckinOffer::SubscriberCheckout : CheckinOffer::Checkout;
    }
    if (services_first) return CheckinOffer::EntryWithServices;
    return subscriber ? CheckinOffer::SubscriberEntry : CheckinOffer::Entry;
}

}  // namespace park
