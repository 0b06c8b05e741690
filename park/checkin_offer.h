#pragma once
// What the check of a plate offers: an entry or a check-out, and in which form. A plain decision
// with no page, so it can be tried case by case; checkin.cpp shows the panels of each offer.

namespace park {

enum class CheckinOffer {
    Entry,                           // asked to confirm, with a parking position
    SubscriberEntry,                 // asked to confirm; a subscriber has no position to give
    EntryWithServices,               // the service list first (price list before), with a position
    Checkout,                        // the service list to price the stay
    SubscriberCheckout,              // asked to confirm the leaving of a subscriber, nothing to price
    CheckoutOfServiceChosenAtEntry,  // the service list holds the service chosen on arrival
};

// leaving: the plate has an open stay. services_first: the kiosk asks for the service on arrival
// (`timokatalogos_prin`). subscriber: the plate has a subscription; only asked when the
// service does not come first, so it is ignored then.
CheckinOffer checkin_offer(bool leaving, bool services_first, bool subscriber);

}  // namespace park
