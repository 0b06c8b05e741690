// The entry, the sale and the cancellation as the kiosk's core writes them, on the database alone:
// what each writes, and what it refuses and leaves unwritten.

#include "business_fixture.h"
#include "park/gate_actions.h"
#include "park/kept_analysis.h"

#include <QDate>
#include <QTime>

namespace {

using park::CancelOutcome;
using park::EntryOutcome;
using park::ExitOutcome;

// A fixed moment, so the checks do not depend on the clock: add_stay writes it, and it must come
// back as the sale's entry_time and the cancellation's sale_entry.
const QDateTime kEntry(QDate(2026, 3, 2), QTime(9, 15));
// The check-out and cancellation cases park this plate and count its open stays whatever plate is
// typed, so a refused "AB1" still shows what became of the stay.
const QString kParked = QStringLiteral("KEN2222");
// Passed in with the request and expected back unchanged in the outcome.
const QString kStayReference = QStringLiteral("Αεσ ΕΙΣ#8");

// Builds a fresh value on each call, so a test can replace the inbound or cancellation type in its
// own copy without touching another case. The widths pointer is not owned: what it points to must
// outlive the calls that use these rules.
park::GateRules rules(bool euplates = true, park::ColumnWidths* widths = nullptr) {
    return park::GateRules{
        .plates = park::PlateCheckRules{.euplates = euplates,
                                        .inbound = "94",
                                        .subscription = "122",
                                        .services_first = false,
                                        .subcategory = "67",
                                        .search_lines = {},
                                        .widths = widths},
        .owner =
            park::OwnerRules{.default_customer = 1, .by_plate = false, .similar = true, .search_lines = {}},
        .entry_item = park::documents::Item{1, "PARK-IN", "Είσοδος στάθμευσης", 24, 1, "Ώρες"},
        .zero_document = "97",
        .cancellation = "91",
        .keeps_analysis = true};
}

// The wash, as the service list priced it.
park::SaleService wash() {
    // The two analysis lines are expected back joined by a line break, as "Πλύσιμο\n10,00", from
    // the sale, from its cancellation and from the kept analysis of both.
    return park::SaleService{.item = park::documents::Item{10, "PARK-WASH", "Πλύσιμο", 24, 2, "Τεμάχια"},
                             .retail = 10,
                             .price = 10,
                             .analysis = {"Πλύσιμο", "10,00"}};
}

// A request that succeeds as it stands for an open stay whose document key is entry. The cases
// change single fields of it, so a refusal comes from the field changed.
park::ExitRequest sale_of(int entry, const QString& plate = kParked) {
    return park::ExitRequest{.plate = plate,
                             .service = wash(),
                             .from_subscription = false,
                             .chosen_sale_type = "95",
                             .first_sale_type = "95",
                             .payment = QString(),
                             .user = std::nullopt,
                             .entry_id = entry,
                             .reference = kStayReference,
                             .close_stay = true};
}

// ---- entry ----

struct EntryCase {
    const char* name;
    const char* typed;
    // Turned off for the 21-letter plate, which is then refused with the message about the
    // 20-character column; "AB1" is refused with it on, and without a message.
    bool euplates;
    const char* position;
    const char* parked;     // the plate of an open stay written before; nullptr: none
    // Read only when parked is set, so both may be null together.
    const char* parked_at;  // its position
    const char* inbound;    // the entry document type
    // What the entry gives
    EntryOutcome::Kind kind;
    // Empty except for the two values longer than their columns; it is compared in every case, the
    // written one included.
    const char* message;
};
using Entries = business_test::BusinessCases<EntryCase>;

// Each case prepares the database, calls park::enter once and compares the count of entry
// documents around the call; a written entry is then read back by the key the outcome gives.
TEST_P(Entries, WriteTheEntryOrSayWhyNot) {
    const EntryCase& c = GetParam();
    if (c.parked) add_stay(c.parked, kEntry, c.parked_at);
    // Taken after the earlier stay is added, so the difference is the tested call's own work: a
    // taken position must leave the count as it was.
    const int64_t before = documents(94);
    // Declared here because the rules keep its address; the checks after the call expect the
    // widths of the two columns in it.
    park::ColumnWidths widths;
    park::GateRules gate = rules(c.euplates, &widths);
    gate.plates.inbound = c.inbound;

    // A service is named although rules() has services_first off. Without it the check for an
    // empty "Sxolio" below would prove nothing.
    const EntryOutcome outcome = park::enter(other(), gate,
                                             park::EntryRequest{.plate = QString::fromUtf8(c.typed),
                                                                .position = QString::fromUtf8(c.position),
                                                                .payment = QString(),
                                                                .user = std::nullopt,
                                                                .service = "PARK-WASH"});

    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, QString::fromUtf8(c.message));
    if (c.kind != EntryOutcome::Kind::Written) {
        // A refusal ends here, before outcome.id and outcome.time are used, as no document stands
        // behind them.
        EXPECT_EQ(documents(94), before);  // nothing of the entry is written
        return;
    }
    EXPECT_EQ(documents(94), before + 1);
    // The same limits that the two refusal messages name: a plate of 21 characters or a position
    // of 51 is one too long.
    EXPECT_EQ(widths.plate, 20);
    EXPECT_EQ(widths.position, 50);
    const db::Row doc = other()
                            .query(R"(select "Pinakida", "Sxetika", "Hmeromhnia", "Sxolio", "Kvdikospelath" )"
                                   R"(from "pvlhseis" where "Aa" = ?)",
                                   {int64_t{outcome.id}})
                            .rows.at(0);
    EXPECT_EQ(doc.toText("Pinakida"), QStringLiteral("ABE1234"));  // as stored
    EXPECT_EQ(doc.toText("Sxetika"), QStringLiteral("B7"));        // upper case
    // Compared without tolerance: the time handed back has to equal the stored one exactly.
    EXPECT_EQ(doc.toTimestamp("Hmeromhnia"), outcome.time);
    EXPECT_TRUE(doc.isNull("Sxolio"));  // the service is kept only when it is chosen on arrival
    // The default customer from rules(), where by_plate is off.
    EXPECT_EQ(doc.toInt("Kvdikospelath"), 1);
}

// Each refused case spoils one thing and leaves the rest valid, so the kind shows which check
// answered. For the taken position, "b7" is typed while KEN2222 stands at "B7": the match has to
// be made on the upper-case form.
INSTANTIATE_TEST_SUITE_P(
    BusinessTest, Entries,
    ::testing::Values(
        EntryCase{"written", "abe1234", true, "b7", nullptr, nullptr, "94", EntryOutcome::Kind::Written, ""},
        EntryCase{"position with a tab", "abe1234", true, "B\t7", nullptr, nullptr, "94",
                  EntryOutcome::Kind::PositionRefused, ""},
        EntryCase{"position longer than its column", "abe1234", true,
                  "123456789012345678901234567890123456789012345678901", nullptr, nullptr, "94",
                  EntryOutcome::Kind::PositionTooLong,
                  "Η θέση 123456789012345678901234567890123456789012345678901 έχει περισσότερους από 50 "
                  "χαρακτήρες και δεν καταχωρείται."},
        EntryCase{"position taken", "abe1234", true, "b7", "KEN2222", "B7", "94",
                  EntryOutcome::Kind::PositionTaken, ""},
        EntryCase{"plate too short", "AB1", true, "", nullptr, nullptr, "94",
                  EntryOutcome::Kind::PlateRefused, ""},
        EntryCase{
            "plate longer than its column", "ABCDEFGHIJKLMNOPQRSTU", false, "", nullptr, nullptr, "94",
            EntryOutcome::Kind::PlateRefused,
            "Η πινακίδα ABCDEFGHIJKLMNOPQRSTU έχει περισσότερους από 20 χαρακτήρες και δεν καταχωρείται."},
        EntryCase{"registered meanwhile by another page", "ABE1234", true, "", "ABE1234", "", "94",
                  EntryOutcome::Kind::AlreadyIn, ""},
        EntryCase{"no such document type", "ABE1234", true, "", nullptr, nullptr, "999",
                  EntryOutcome::Kind::NoType, ""}),
    business_test::case_name<EntryCase>);

// ---- check-out ----

struct ExitCase {
    const char* name;
    const char* typed;
    // Sets from_subscription and removes the service from the request; the sale then goes under
    // the zero-value type, 97, although 96 was chosen.
    bool subscriber;
    const char* sale_type;  // the one chosen
    bool close_stay;
    bool ended_first;  // another session's sale ended the stay first
    // What the sale gives
    ExitOutcome::Kind kind;
    // Zero where nothing is written; the test returns before comparing it.
    int written_type;  // the type of the document written
    int open_after;    // the plate's open stays after it
};
using Exits = business_test::BusinessCases<ExitCase>;

TEST_P(Exits, WriteTheSaleOrSayWhyNot) {
    const ExitCase& c = GetParam();
    // The table must exist before the sale, because rules() asks for the analysis to be kept and
    // the test reads it back.
    ASSERT_TRUE(park::kept_analysis::ensure_table(other(), [](const QString&) {}));
    const int stay = add_stay(kParked, kEntry);
    park::ExitRequest request = sale_of(stay, QString::fromUtf8(c.typed));
    request.chosen_sale_type = c.sale_type;
    request.close_stay = c.close_stay;
    request.from_subscription = c.subscriber;
    if (c.subscriber) request.service.reset();
    // The first sale uses the unchanged request, so it closes the stay whatever the case sets. The
    // tested request then names the same entry key and must find it ended.
    if (c.ended_first) {
        ASSERT_EQ(park::check_out(other(), rules(), sale_of(stay)).kind, ExitOutcome::Kind::Written);
    }
    // Counted after the other session's sale, which therefore does not pass for one written by the
    // tested call.
    const int64_t sales = count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" <> 94)");

    const ExitOutcome outcome = park::check_out(other(), rules(), request);

    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(open_stays(kParked), c.open_after);
    if (c.kind != ExitOutcome::Kind::Written) {
        EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" <> 94)"), sales);
        return;
    }
    // The request carries the stay's key but no entry time, so this value has to come from the
    // stored stay.
    EXPECT_EQ(outcome.entry_time, kEntry);
    EXPECT_EQ(outcome.reference, kStayReference);
    // A subscriber's sale has no service and so no analysis. An empty and a null QString compare
    // equal, so either passes here and in the next check.
    EXPECT_EQ(outcome.analysis, c.subscriber ? QString() : QStringLiteral("Πλύσιμο\n10,00"));
    EXPECT_EQ(park::kept_analysis::read(other(), outcome.id), outcome.analysis);
    const db::Row doc = other()
                            .query(R"(select "Parastatiko", "Pinakida" from "pvlhseis" where "Aa" = ?)",
                                   {int64_t{outcome.id}})
                            .rows.at(0);
    EXPECT_EQ(doc.toInt("Parastatiko"), c.written_type);
    EXPECT_EQ(doc.toText("Pinakida"), kParked);
}

INSTANTIATE_TEST_SUITE_P(BusinessTest, Exits,
                         ::testing::Values(ExitCase{"sale closes the stay", "KEN2222", false, "95", true,
                                                    false, ExitOutcome::Kind::Written, 95, 0},
                                           ExitCase{"stay goes on", "KEN2222", false, "96", false, false,
                                                    ExitOutcome::Kind::Written, 96, 1},
                                           ExitCase{"subscriber buys nothing", "KEN2222", true, "96", true,
                                                    false, ExitOutcome::Kind::Written, 97, 0},
                                           ExitCase{"ended first by another session", "KEN2222", false, "95",
                                                    true, true, ExitOutcome::Kind::AlreadyEnded, 0, 0},
                                           ExitCase{"no such document type", "KEN2222", false, "999", true,
                                                    false, ExitOutcome::Kind::NoType, 0, 1},
                                           ExitCase{"plate too short", "AB1", false, "95", true, false,
                                                    ExitOutcome::Kind::PlateRefused, 0, 1}),
                         business_test::case_name<ExitCase>);

// ---- cancellation ----

struct CancelCase {
    const char* name;
    const char* typed;
    bool sold;                 // the stay was sold before the panel opened
    // With a sale of key 12, -1 gives a horizon of 11: the sale is newer than the panel, and the
    // cancellation is refused as out of date.
    int horizon;               // the panel's horizon less that sale's key: 0 the panel knew it, -1 it did not
    bool cancelled_first;      // another session cancelled the sale first
    const char* cancellation;  // the cancellation document type
    // What the cancellation gives
    CancelOutcome::Kind kind;
    // A written cancellation opens the stay again, hence 1, also when the other session made it; a
    // refusal after a sale leaves the stay closed, hence 0.
    int open_after;  // the plate's open stays after it
};
using Cancels = business_test::BusinessCases<CancelCase>;

TEST_P(Cancels, CancelTheNewestSaleOrSayWhyNot) {
    const CancelCase& c = GetParam();
    ASSERT_TRUE(park::kept_analysis::ensure_table(other(), [](const QString&) {}));
    const int stay = add_stay(kParked, kEntry);
    // With nothing sold the horizon rests on the entry's own key, so the case fails for want of a
    // sale and not for an old panel.
    int sale = stay;
    if (c.sold) {
        const ExitOutcome sold = park::check_out(other(), rules(), sale_of(stay));
        ASSERT_EQ(sold.kind, ExitOutcome::Kind::Written);
        sale = sold.id;
    }
    park::GateRules gate = rules();
    // Replaced after the sale, which was made under the plain rules, so type "999" can affect the
    // cancellation alone.
    gate.cancellation = c.cancellation;
    const park::CancelRequest request{.plate = QString::fromUtf8(c.typed),
                                      .sale_type = "95",
                                      .user = std::nullopt,
                                      .cancel_horizon = sale + c.horizon};
    // The same request is sent twice, as from two panels opened before either cancelled. The
    // second must report the sale as ended and not look for another one.
    if (c.cancelled_first) {
        ASSERT_EQ(park::cancel_last_sale(other(), gate, request).kind, CancelOutcome::Kind::Written);
    }
    // Counted after the other session's cancellation, so a second document for the same sale would
    // show.
    const int64_t before = documents(91);

    const CancelOutcome outcome = park::cancel_last_sale(other(), gate, request);

    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(open_stays(kParked), c.open_after);
    if (c.kind != CancelOutcome::Kind::Written) {
        EXPECT_EQ(documents(91), before);
        return;
    }
    EXPECT_EQ(documents(91), before + 1);
    EXPECT_EQ(outcome.sale_id, sale);
    // The first sale of type 95 takes number 3 in the test database.
    EXPECT_EQ(outcome.sale_reference, QStringLiteral("Αλπ ΑΛΠ#3"));
    // The receipt tells of the cancelled sale: its stay's entry and the analysis it printed.
    EXPECT_EQ(outcome.sale_entry, kEntry);
    EXPECT_EQ(outcome.sale_analysis, QStringLiteral("Πλύσιμο\n10,00"));
    // The sale's analysis is kept a second time under the cancellation's own key, so it can be
    // read from either document.
    EXPECT_EQ(park::kept_analysis::read(other(), outcome.id), outcome.sale_analysis);
}

INSTANTIATE_TEST_SUITE_P(BusinessTest, Cancels,
                         ::testing::Values(CancelCase{"cancelled and the stay open again", "KEN2222", true, 0,
                                                      false, "91", CancelOutcome::Kind::Written, 1},
                                           CancelCase{"sale newer than the panel", "KEN2222", true, -1, false,
                                                      "91", CancelOutcome::Kind::OutOfDate, 0},
                                           CancelCase{"cancelled first by another session", "KEN2222", true,
                                                      0, true, "91", CancelOutcome::Kind::AlreadyEnded, 1},
                                           CancelCase{"nothing sold", "KEN2222", false, 0, false, "91",
                                                      CancelOutcome::Kind::NothingToCancel, 1},
                                           CancelCase{"no such document type", "KEN2222", true, 0, false,
                                                      "999", CancelOutcome::Kind::NoType, 0},
                                           CancelCase{"plate too short", "AB1", true, 0, false, "91",
                                                      CancelOutcome::Kind::PlateRefused, 0}),
                         business_test::case_name<CancelCase>);

}  // namespace
