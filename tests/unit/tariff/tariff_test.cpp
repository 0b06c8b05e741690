// Prices of stays under tariffs written as the business writes them, and the sale line they become.

#include "common/kelvotools.h"
#include "park/tariff_calc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kCaption = QStringLiteral("Διάρκεια:");

// The expected analysis lines hold dates and amounts as text, such as "03/03/2025: 2,00 €", so
// these settings must be in place before such lines are compared.
void greek_formats() {
    RegionalSettings rs;
    rs.decimalSeparator = ',';
    rs.currencySymbol = QStringLiteral("€");
    rs.currencyAfter = true;
    rs.dateSeparator = '/';
    rs.timeSeparator = ':';
    rs.shortDateFormat = "dd/mm/yyyy";
    rs.longTimeFormat = "hh:nn:ss";
    set_regional_settings(rs);
}

// Qt reads an ISO text without an offset as local time, and a malformed one gives an invalid
// date-time instead of an error.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// One stay under one tariff. The minutes of entry and exit both count, so 10:00 to 11:00 is 61
// minutes and misses a tier of 60.
struct TariffCase {
    const char* name;
    // One rule per line: most minutes, price, from, to, weekdays and an optional once price. Rules
    // with the same window are tiers, of which one is charged: 100 minutes under 60, 180 and 1440
    // cost 5, not 5 + 10. Under "23456" Friday 7 March is charged but Saturday 8 and Sunday 9 are
    // not, so 1 and 7 are the weekend.
    const char* notes;
    const char* entry;
    const char* now;
    double total;
    // Within a rule the later days come first. An all-hours line has no date before its colon, and
    // "*" marks the once price, which only the first day part takes: 3 for 3 March plus 8 for 4
    // March is 11. The brackets hold days:hours:minutes, so 1440' is 01:00:00.
    QStringList analysis;
};

class TariffCases : public ::testing::TestWithParam<TariffCase> {
  protected:
    void SetUp() override { greek_formats(); }
};

// 2025-03-03 is a Monday.
const TariffCase kCases[] = {
    {"entry_seconds_dropped_one_minute",
     "60|2|||",
     "2025-03-03T10:00:40",
     "2025-03-03T10:00:50",
     2,
     {QStringLiteral(": 2,00 € Διάρκεια: 1' (00:00:01)")}},
    {"whole_hour_counts_61_minutes_shared_all_hours_key",
     "60|2|||\n120|5|||",
     "2025-03-03T10:00:00",
     "2025-03-03T11:00:00",
     5,
     {QStringLiteral(": 5,00 € Διάρκεια: 61' (00:01:01)")}},
    {"tiers_45_minutes_first_price",
     "60|2|00:00|23:59|1234567\n180|5|00:00|23:59|1234567\n1440|10|00:00|23:59|1234567",
     "2025-03-03T10:00:00",
     "2025-03-03T10:44:59",
     2,
     {QStringLiteral("03/03/2025: 2,00 € Διάρκεια: 45' (00:00:45)")}},
    {"tiers_100_minutes_second_price_only",
     "60|2|00:00|23:59|1234567\r\n180|5|00:00|23:59|1234567\r\n1440|10|00:00|23:59|1234567\r\n",
     "2025-03-03T10:00:00",
     "2025-03-03T11:39:00",
     5,
     {QStringLiteral("03/03/2025: 5,00 € Διάρκεια: 100' (00:01:40)")}},
    {"day_window_across_two_days",
     "1440|8|08:00|20:00|1234567",
     "2025-03-03T10:00:00",
     "2025-03-04T12:00:00",
     16,
     {QStringLiteral("04/03/2025: 8,00 € Διάρκεια: 241' (00:04:01)"),
      QStringLiteral("03/03/2025: 8,00 € Διάρκεια: 601' (00:10:01)")}},
    {"over_midnight_periods_share_the_second_date",
     "1440|8|20:00|08:00|1234567",
     "2025-03-03T21:00:00",
     "2025-03-04T07:00:00",
     8,
     {QStringLiteral("04/03/2025: 8,00 € Διάρκεια: 420' (00:07:00)")}},
    {"over_midnight_later_period_too_long_earlier_charged",
     "400|8|20:00|08:00|1234567",
     "2025-03-03T21:00:00",
     "2025-03-04T07:00:00",
     8,
     {QStringLiteral("04/03/2025: 8,00 € Διάρκεια: 181' (00:03:01)")}},
    {"weekday_digits_skip_the_weekend",
     "1440|8|00:00|23:59|23456",
     "2025-03-08T10:00:00",
     "2025-03-09T18:00:00",
     0,
     {}},
    {"weekday_digits_count_friday_only",
     "1440|8|00:00|23:59|23456",
     "2025-03-07T23:00:00",
     "2025-03-08T10:00:00",
     8,
     {QStringLiteral("07/03/2025: 8,00 € Διάρκεια: 60' (00:01:00)")}},
    {"once_price_for_the_first_day_part_only",
     "1440|8|08:00|20:00|1234567|3",
     "2025-03-03T10:00:00",
     "2025-03-04T12:00:00",
     11,
     {QStringLiteral("04/03/2025: 8,00 € Διάρκεια: 241' (00:04:01)"),
      QStringLiteral("03/03/2025:* 3,00 € Διάρκεια: 601' (00:10:01)")}},
    {"all_hours_once_price_always",
     "1440|5||||2",
     "2025-03-03T10:00:00",
     "2025-03-03T10:29:00",
     2,
     {QStringLiteral(":* 2,00 € Διάρκεια: 30' (00:00:30)")}},
    {"all_hours_1440_minutes_charged",
     "1440|7|||",
     "2025-03-03T10:00:00",
     "2025-03-04T09:59:00",
     7,
     {QStringLiteral(": 7,00 € Διάρκεια: 1440' (01:00:00)")}},
    {"all_hours_1441_minutes_not_charged", "1440|7|||", "2025-03-03T10:00:00", "2025-03-04T10:00:00", 0, {}},
    {"separate_windows_add_up",
     "1440|3|08:00|20:00|1234567\n1440|4|20:01|07:59|1234567",
     "2025-03-03T19:00:00",
     "2025-03-03T21:00:00",
     7,
     {QStringLiteral("03/03/2025: 3,00 € Διάρκεια: 61' (00:01:01)"),
      QStringLiteral("03/03/2025: 4,00 € Διάρκεια: 60' (00:01:00)")}},
    {"window_of_one_minute_when_from_equals_to",
     "10|1|12:00|12:00|1234567",
     "2025-03-03T10:00:00",
     "2025-03-04T13:00:00",
     2,
     {QStringLiteral("04/03/2025: 1,00 € Διάρκεια: 1' (00:00:01)"),
      QStringLiteral("03/03/2025: 1,00 € Διάρκεια: 1' (00:00:01)")}},
    {"exit_before_entry_counts_nothing", "60|2|||", "2025-03-03T10:00:00", "2025-03-03T09:00:00", 0, {}},
};

TEST_P(TariffCases, PriceAndAnalysis) {
    const TariffCase& c = GetParam();
    // No fixed price is set, which leaves the total to the notes and the stay.
    tariff::PriceInput in;
    in.notes = QString::fromUtf8(c.notes);
    in.entry = at(c.entry);
    in.now = at(c.now);
    in.durationCaption = kCaption;
    tariff::Cost cost = tariff::item_price(in);
    EXPECT_DOUBLE_EQ(cost.total, c.total);
    EXPECT_EQ(cost.analysis, c.analysis);
    // The reference walk charges the same lines.
    tariff::Cost walked =
        tariff::total_cost(tariff::parse_rules(in.notes), in.entry.addSecs(-in.entry.time().second()), in.now,
                           kCaption, tariff::Counting::MinuteWalk);
    // The walk is given the entry already cut to its whole minute, while item_price gets it as
    // written; an entry at 10:00:40 must come to the same single minute in both.
    EXPECT_EQ(walked.analysis, c.analysis);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// a new case needs such a name.
INSTANTIATE_TEST_SUITE_P(Tariff, TariffCases, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Minute 00:00 belongs to the evening part: 21:00 to 00:00 is 181 minutes and 00:01 to 07:00 is
// 420, together the 601 of the stay. As both carry 4 March they are charged once, by the later
// part, or by the earlier one when a limit of 400 rules the later out.
TEST(TariffPeriods, OverMidnightWindowGivesBothPeriodsTheSecondDate) {
    tariff::Rule r = tariff::parse_rule("1440|8|20:00|08:00|1234567");
    auto periods = tariff::count_periods(r, at("2025-03-03T21:00:00"), at("2025-03-04T07:00:00"));
    ASSERT_EQ(periods.size(), 2u);
    // Periods come in time order, the reverse of the days in an analysis.
    EXPECT_EQ(periods[0], (tariff::Period{181, QDate(2025, 3, 4)}));
    EXPECT_EQ(periods[1], (tariff::Period{420, QDate(2025, 3, 4)}));
}

TEST(TariffPeriods, StaysBeyondAHundredAndOnePeriodsAreChargedWhole) {
    greek_formats();
    // 151 day parts under a daily rule: every one of them is charged.
    auto rules = tariff::parse_rules("1440|8|08:00|20:00|1234567");
    QDateTime entry = at("2025-03-03T10:00:00");
    // Noon lies inside the window, so the last day makes a part of its own: 150 days plus the
    // first is 151, and the last falls on 31 July.
    QDateTime exit = at("2025-03-03T12:00:00").addDays(150);
    tariff::Cost cost = tariff::total_cost(rules, entry, exit, kCaption);
    EXPECT_DOUBLE_EQ(cost.total, 151 * 8);
    ASSERT_EQ(cost.analysis.size(), 151);
    EXPECT_TRUE(cost.analysis.first().startsWith("31/07/2025: 8,00 €"));
    EXPECT_TRUE(cost.analysis.last().startsWith("03/03/2025: 8,00 €"));
    EXPECT_EQ(tariff::count_periods(rules[0], entry, exit), tariff::walk_periods(rules[0], entry, exit));
}

// A long stay under several daily rules charges every period, but its analysis keeps the first
// lines and sums the rest into one, so no text grows with the stay.
TEST(TariffPeriods, ALongStaysAnalysisIsCappedWithASummaryLine) {
    greek_formats();
    const QString notes =
        "1440|8|08:00|20:00|1234567\n1440|3|21:00|22:00|1234567\n1440|1|23:00|23:30|1234567";
    // Both texts must give the same charges, so one set of expectations checks the two ways of
    // charging.
    for (const QString& tariff_text : {notes, QString(notes).replace("1234567", "1234567*")}) {
        SCOPED_TRACE(tariff_text.toStdString());  // a "*" in a text takes the charging by text keys
        const auto rules = tariff::parse_rules(tariff_text);
        const QDateTime entry = at("2025-03-03T07:00:00");
        // Entry and exit at 07:00 lie before the first window opens, so the stay holds 300 full
        // days of 8 + 3 + 1 = 12 and no part of another.
        const QDateTime exit = entry.addDays(300);
        const tariff::Cost cost = tariff::total_cost(rules, entry, exit, kCaption);
        EXPECT_DOUBLE_EQ(cost.total, 300 * 12);
        ASSERT_EQ(cost.analysis.size(), tariff::kAnalysisLines + 1);
        // Of 900 charges, 400 keep their own line. Lines run rule by rule, so those are the 300 of
        // 8 € and 100 of 3 €; the other 200 * 3 + 300 * 1 make 900. Another kAnalysisLines or rule
        // order changes this text.
        EXPECT_EQ(cost.analysis.last(), QStringLiteral("... και 500 ακόμη χρεώσεις: 900,00 €"));
    }
}

TEST(TariffRules, FieldsReadLeniently) {
    struct {
        const char* line;
        int maxMinutes;
        // Comma and point both serve as the decimal mark, but two marks in one number, as in
        // "1,2.3", read as 0.
        double price;
        // -1 stands for no once price, because 0 would be a price.
        double once;
        // One blank among from, to and weekdays is enough, even with the others filled, as in
        // "08:00||1".
        bool allHours;
    } cases[] = {
        {"6x0|1,5|08:00|20:00|12", 60, 1.5, -1, false},
        {"60|2.25|||", 60, 2.25, -1, true},
        {"-60|-.|08:00||1", -60, 0, -1, true},         // a lone decimal mark reads as 0
        {"60|1,2.3|08:00|09:00| |4", 60, 0, 4, true},  // a blank weekdays field: all hours
        {"", 0, 0, -1, true},
        {"90|3|8:05|9:7|7|0,5", 90, 3, 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        tariff::Rule r = tariff::parse_rule(QString::fromUtf8(c.line));
        EXPECT_EQ(r.maxMinutes, c.maxMinutes);
        EXPECT_DOUBLE_EQ(r.price, c.price);
        EXPECT_DOUBLE_EQ(r.once, c.once);
        EXPECT_EQ(r.allHours, c.allHours);
    }
    tariff::Rule r = tariff::parse_rule("90|3|8:05|9:7|7");
    EXPECT_EQ(r.fromMinute, 8 * 60 + 5);
    // Single digits are accepted: "9:7" is 9:07, minute 547.
    EXPECT_EQ(r.toMinute, 9 * 60 + 7);
}

// Hours end at 23, minutes at 59, and the colon is required. A bad time throws and so never ends
// up in a price, whereas a blank one makes an all-hours rule.
TEST(TariffRules, UnreadableTimesStopTheCalculation) {
    for (const char* line :
         {"60|2|24:00|08:00|1", "60|2|08:60|09:00|1", "60|2|8|20:00|1", "60|2|08:00|x:00|1"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(tariff::parse_rule(line), tariff::BadTime);
    }
}

TEST(ItemPrice, FixedSubscriberAndUnpricedCases) {
    tariff::PriceInput fixed;
    fixed.lianikh = 10;
    fixed.fpaT = 24;
    fixed.notes = "60|2|||";
    fixed.entry = at("2025-03-03T10:00:00");
    fixed.now = at("2025-03-05T10:00:00");
    // Tax is added to the fixed price: 10 * 1.24 = 12.4. The notes and the two-day stay play no
    // part.
    EXPECT_NEAR(tariff::item_price(fixed).total, 12.4, 1e-9);
    EXPECT_TRUE(tariff::item_price(fixed).analysis.isEmpty());

    tariff::PriceInput subscriber = fixed;
    // The subscription outranks the fixed price of 10, which this copy still holds.
    subscriber.fromSubscription = true;
    EXPECT_EQ(tariff::item_price(subscriber).total, 0);

    tariff::PriceInput timed = fixed;
    timed.lianikh = 0;
    timed.entry = {};  // no stay at hand: a time-priced service shows 0
    EXPECT_EQ(tariff::item_price(timed).total, 0);

    // The stay is put back, so the empty notes are the only reason left for a price of 0.
    timed.entry = at("2025-03-03T10:00:00");
    timed.notes = "";
    EXPECT_EQ(tariff::item_price(timed).total, 0);
}

// A stay no tariff line charges costs 0 by the tariff's gap, not by a price: it is flagged, so the
// lists can say so. A line that charges 0 covers its stay; a fixed price, a subscriber and a
// check-in without a stay are never flagged.
struct UncoveredCase {
    const char* name;
    double lianikh;
    bool subscriber;
    const char* notes;
    const char* entry;  // empty: no stay at hand
    const char* now;
    bool uncovered;
};

class UncoveredStays : public ::testing::TestWithParam<UncoveredCase> {};

TEST_P(UncoveredStays, AreFlaggedOnlyWhenNoLineCharges) {
    const UncoveredCase& c = GetParam();
    tariff::PriceInput in;
    in.lianikh = c.lianikh;
    in.fpaT = 24;
    in.fromSubscription = c.subscriber;
    in.notes = QString::fromUtf8(c.notes);
    // An empty text leaves the entry null, which stands for a check-in without a stay.
    if (*c.entry) in.entry = at(c.entry);
    in.now = at(c.now);
    in.durationCaption = kCaption;
    const tariff::Cost cost = tariff::item_price(in);
    EXPECT_EQ(cost.uncovered, c.uncovered);
    // The reverse does not hold: a line of price 0, a subscriber or a missing stay also total 0,
    // so the flag cannot be worked out from the total.
    if (c.uncovered) {
        EXPECT_EQ(cost.total, 0);
    }
    EXPECT_EQ(tariff::marked_price(QStringLiteral("0,00"), cost.uncovered),
              c.uncovered ? QStringLiteral("0,00 (εκτός τιμοκαταλόγου)") : QStringLiteral("0,00"));
}

// Until 13:30 the stay counts 211 minutes, past the tiers of 60 and 180, while until 11:30 it
// counts 91 and takes the second. The subscriber stays the same 211 minutes under a single tier of
// 60, yet is not flagged.
INSTANTIATE_TEST_SUITE_P(
    ItemPrice, UncoveredStays,
    ::testing::Values(
        UncoveredCase{"covered", 0, false, "60|2|||\n180|5|||", "2025-03-03T10:00:00", "2025-03-03T11:30:00",
                      false},
        UncoveredCase{"past_every_tier", 0, false, "60|2|||\n180|5|||", "2025-03-03T10:00:00",
                      "2025-03-03T13:30:00", true},
        UncoveredCase{"a_line_of_price_0", 0, false, "15|0|||", "2025-03-03T10:00:00", "2025-03-03T10:10:00",
                      false},
        UncoveredCase{"outside_every_window", 0, false, "600|4|20:00|07:59|1234567", "2025-03-03T10:00:00",
                      "2025-03-03T12:00:00", true},
        UncoveredCase{"no_lines", 0, false, "", "2025-03-03T10:00:00", "2025-03-03T11:00:00", true},
        UncoveredCase{"subscriber", 0, true, "60|2|||", "2025-03-03T10:00:00", "2025-03-03T13:30:00", false},
        UncoveredCase{"no_stay_at_hand", 0, false, "60|2|||", "", "2025-03-03T13:30:00", false},
        UncoveredCase{"fixed_price", 10, false, "60|2|||", "2025-03-03T10:00:00", "2025-03-05T10:00:00",
                      false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(SaleLine, QuantityPriceAndTotals) {
    struct {
        const char* name;
        double curprice, lianikh, fpaT;
        const char *entry, *exit;
        double posothta, net, gross;
    } cases[] = {
        {"fixed price", 12.4, 10, 24, "2025-03-03T10:00:00", "2025-03-03T12:00:00", 1, 10, 12.4},
        {"time price over 90 whole minutes", 6.2, 0, 24, "2025-03-03T10:00:15", "2025-03-03T11:30:59", 1.5, 5,
         6.2},
        {"time price charging nothing", 0, 0, 24, "2025-03-03T10:00:00", "2025-03-03T12:00:00", 1, 0, 0},
        {"time price under one minute", 2.48, 0, 24, "2025-03-03T10:00:10", "2025-03-03T10:00:50", 1.0 / 60,
         2, 2.48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The price handed in includes tax: 6.2 / 1.24 = 5 net. For a time price the quantity is
        // in hours between times cut to the minute: 10:00 to 11:30 is 90 minutes, so 1.5. The exit
        // minute is not added here, unlike in the charging count.
        tariff::SaleLine l = tariff::sale_line(c.curprice, c.lianikh, c.fpaT, at(c.entry), at(c.exit));
        // Entry and exit within one minute would leave a quantity of 0 to divide by; 1/60 is used
        // instead, giving 2 / (1/60) = 120 per hour. A time price of 0 takes quantity 1, even for
        // a two-hour stay.
        EXPECT_TRUE(std::isfinite(l.timh));
        EXPECT_NEAR(l.posothta, c.posothta, 1e-12);
        EXPECT_NEAR(l.timh * l.posothta, l.net, 1e-9);
        EXPECT_NEAR(l.net, c.net, 1e-9);
        EXPECT_NEAR(l.gross, c.gross, 1e-9);
    }
}

}  // namespace
