// The check of a plate as the kiosk's core makes it, on the database alone: which plates it takes,
// the stay a plate leaves from, its subscription, the offer and the services that offer lists.

#include "business_fixture.h"
#include "park/plate_check.h"

#include <QDate>
#include <QTime>

namespace {

using park::CheckinOffer;

struct PlateCase {
    const char* name;
    const char* typed;
    bool euplates;
    bool services_first;
    const char* parked;     // the plate of an open stay as stored; nullptr: none
    const char* chosen;     // the service code that stay's entry kept; nullptr: none
    int subscription_days;  // a subscription of the stored plate ending this many days from now; 0: none
    // What the check gives
    const char* plate;    // as stored; nullptr: refused
    const char* refusal;  // the message of a refusal; "" when refused without one
    int subscription;     // the subscription found: 1 valid, -1 expired, 0 none looked up or found
    CheckinOffer offer;
    int services;               // rows the offer lists; -1: it lists none
    const char* first_service;  // the code of the first of them
};
using PlateChecks = business_test::BusinessCases<PlateCase>;

const QDateTime kEntry(QDate(2026, 3, 2), QTime(9, 15));

TEST_P(PlateChecks, GiveThePlateTheStayTheOfferAndItsServices) {
    const PlateCase& c = GetParam();
    int stay = 0;
    if (c.parked) {
        stay = add_stay(c.parked, kEntry, "B7");
        other().execute(
            R"(update "pvlhseis" set "Seira" = 'ΕΙΣ', "Ariumospar" = 8, "Sxolio" = ? where "Aa" = ?)",
            {c.chosen ? db::Value(QString(c.chosen)) : db::Value(), int64_t{stay}});
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime ends = now.addDays(c.subscription_days).addMSecs(-now.time().msec());
    if (c.subscription_days != 0) add_subscription(c.plate, now.addDays(-60), ends);

    park::ColumnWidths widths;
    const park::PlateCheckRules rules{.euplates = c.euplates,
                                      .inbound = "94",
                                      .subscription = "122",
                                      .services_first = c.services_first,
                                      .subcategory = "67",
                                      .search_lines = {},
                                      .widths = &widths};
    const park::PlateCheck check = park::check_plate(other(), rules, QString::fromUtf8(c.typed));

    if (!c.plate) {
        EXPECT_TRUE(check.refused());
        EXPECT_EQ(check.accepted.refusal, QString::fromUtf8(c.refusal));
        EXPECT_EQ(check.cancel_horizon, -1);  // nothing looked up
        EXPECT_FALSE(check.stay);
        return;
    }
    ASSERT_FALSE(check.refused());
    EXPECT_EQ(widths.plate, 20);  // the documents' plate column, read once and kept
    EXPECT_EQ(check.plate, QString::fromUtf8(c.plate));
    EXPECT_GE(check.cancel_horizon, stay);
    EXPECT_EQ(check.offer, c.offer);
    ASSERT_EQ(check.stay.has_value(), c.parked != nullptr);
    if (check.stay) {
        EXPECT_EQ(check.stay->document, stay);
        EXPECT_EQ(check.stay->reference, QStringLiteral("Αεσ ΕΙΣ#8"));
        EXPECT_EQ(check.stay->entry, kEntry);
    }
    ASSERT_EQ(check.subscription.has_value(), c.subscription != 0);
    if (check.subscription) {
        EXPECT_EQ(check.subscription->valid, c.subscription > 0);
        EXPECT_EQ(check.subscription->expires, ends);
    }
    ASSERT_EQ(check.services.has_value(), c.services >= 0);
    if (check.services) {
        ASSERT_EQ(static_cast<int>(check.services->rows.size()), c.services);
        EXPECT_EQ(check.services->rows.front().toText("Kvdikos"), QString::fromUtf8(c.first_service));
    }
}

// The services of group 67 in the order of their names: "Ανά λεπτό" first.
INSTANTIATE_TEST_SUITE_P(
    BusinessTest, PlateChecks,
    ::testing::Values(
        PlateCase{"new plate", "abe1234", true, false, nullptr, nullptr, 0, "ABE1234", "", 0,
                  CheckinOffer::Entry, -1, nullptr},
        PlateCase{"parked", "KEN2222", true, false, "KEN2222", nullptr, 0, "KEN2222", "", 0,
                  CheckinOffer::Checkout, 4, "PARK-MIN"},
        PlateCase{"parked under Greek look-alikes", "KEN2222", true, false, "ΚΕΝ2222", nullptr, 0, "ΚΕΝ2222",
                  "", 0, CheckinOffer::Checkout, 4, "PARK-MIN"},
        PlateCase{"parked with a dash", "ZHK-4567", false, false, "ZHK4567", nullptr, 0, "ZHK4567", "", 0,
                  CheckinOffer::Checkout, 4, "PARK-MIN"},
        PlateCase{"subscriber entering", "IKY1234", true, false, nullptr, nullptr, 30, "IKY1234", "", 1,
                  CheckinOffer::SubscriberEntry, -1, nullptr},
        PlateCase{"expired subscriber leaving", "IKY1234", true, false, "IKY1234", nullptr, -1, "IKY1234", "",
                  -1, CheckinOffer::SubscriberCheckout, -1, nullptr},
        PlateCase{"service first on arrival", "NAB1010", true, true, nullptr, nullptr, 30, "NAB1010", "", 0,
                  CheckinOffer::EntryWithServices, 4, "PARK-MIN"},
        PlateCase{"service chosen at entry", "NAB1010", true, true, "NAB1010", "PARK-WASH", 0, "NAB1010", "",
                  0, CheckinOffer::CheckoutOfServiceChosenAtEntry, 1, "PARK-WASH"},
        PlateCase{"too short", "AB1", false, false, nullptr, nullptr, 0, nullptr, "", 0, CheckinOffer::Entry,
                  -1, nullptr},
        PlateCase{"EU plate of eight", "ABE12345", true, false, nullptr, nullptr, 0, nullptr, "", 0,
                  CheckinOffer::Entry, -1, nullptr},
        PlateCase{"EU plate of letters without look-alikes", "DFG1234", true, false, nullptr, nullptr, 0,
                  nullptr, "", 0, CheckinOffer::Entry, -1, nullptr},
        PlateCase{
            "longer than the plate column", "ABCDEFGHIJKLMNOPQRSTU", false, false, nullptr, nullptr, 0,
            nullptr,
            "Η πινακίδα ABCDEFGHIJKLMNOPQRSTU έχει περισσότερους από 20 χαρακτήρες και δεν καταχωρείται.", 0,
            CheckinOffer::Entry, -1, nullptr}),
    business_test::case_name<PlateCase>);

}  // namespace
