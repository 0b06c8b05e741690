// The office's tariff check on a copy of the demo's old tariffs, which charged a longer stay less
// or nothing, and on the demo's tariffs as they are now, which must show none of it.

#include "office/tariff_check.h"
#include "park/tariff_calc.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace office {
namespace {

// Each row reads minutes|price|from|to|days|. The rows reach 1440 minutes, and all of them carry a
// 00:00 to 23:59 window, which is what sets them apart from the demo's present hourly rows.
const QString kOldHourly = QStringLiteral(
    "60|2|00:00|23:59|1234567|\n180|4|00:00|23:59|1234567|\n"
    "1440|8|00:00|23:59|1234567|");
// The last row ends at 4320 minutes, which is 72 hours, so a stay one minute longer has no row to
// price it.
const QString kOld24h = QStringLiteral("1440|15||||\n4320|40||||");

// Handed to check_tariff as its formatter. The expected texts below, such as 8.00 and 0.00, depend
// on these two decimals.
QString money(double value) {
    return QString::number(value, 'f', 2);
}

// Prices one stay directly, without the check, so a test can first prove that the tariff really
// has the flaw the check must then report.
double price(const QString& notes, const QDateTime& entry, const QDateTime& exit) {
    return tariff::total_cost(tariff::parse_rules(notes), entry, exit, QString()).total;
}

TEST(TariffCheck, FindsTheOldHourlyTariffChargingLessAcrossMidnight) {
    // The case as an operator met it: 01:00 to 23:00 costs 8, to 00:59 the next day 2.
    const QDateTime entry(QDate(2026, 3, 2), QTime(1, 0), Qt::UTC);
    // 22 hours are 1320 minutes and 23:59 hours are 1439, both within the 1440 row. The longer
    // stay still costs 2 instead of 8.
    ASSERT_EQ(price(kOldHourly, entry, entry.addSecs(22 * 3600)), 8);
    ASSERT_EQ(price(kOldHourly, entry, entry.addSecs(23 * 3600 + 59 * 60)), 2);

    const TariffCheck check = check_tariff(QStringLiteral("Ωριαία"), kOldHourly, money);
    EXPECT_GT(check.cheaper_later, 0);
    // Joined into one text so that the expectations hold whichever finding carries the words.
    const QString findings = check.findings.join('\n');
    EXPECT_TRUE(findings.contains(QStringLiteral("Ωριαία: είσοδος Δευ 02/03 01:00, έξοδος")))
        << findings.toStdString();
    EXPECT_TRUE(findings.contains(QStringLiteral("κοστίζει 8.00, αλλά η μεταγενέστερη έξοδος Τρι 03/03")))
        << findings.toStdString();
}

TEST(TariffCheck, FindsTheOld24HourTariffChargingNothingAfterThreeDays) {
    const QDateTime entry(QDate(2026, 3, 2), QTime(1, 0), Qt::UTC);
    // One minute either side of 72 hours: 4319 minutes still cost 40, 4321 cost nothing.
    ASSERT_EQ(price(kOld24h, entry, entry.addSecs(72 * 3600 - 60)), 40);
    ASSERT_EQ(price(kOld24h, entry, entry.addSecs(72 * 3600 + 60)), 0);

    const TariffCheck check = check_tariff(QStringLiteral("Στάθμευση 24ώρου"), kOld24h, money);
    // The same drop counts twice: a later exit is cheaper, and no row covers it.
    EXPECT_GT(check.cheaper_later, 0);
    EXPECT_GT(check.uncovered, 0);
    const QString findings = check.findings.join('\n');
    EXPECT_TRUE(findings.contains(QStringLiteral("παραμονή 3 ημ. 00:00"))) << findings.toStdString();
    EXPECT_TRUE(findings.contains(QStringLiteral("καμία γραμμή δεν την καλύπτει, χρεώνεται 0.00")))
        << findings.toStdString();
}

// 25:00 and 26:00 are no times of day. Such a tariff must be flagged and yield exactly one
// finding, not a list of priced stays.
TEST(TariffCheck, TellsATariffThatCannotBeRead) {
    const TariffCheck check =
        check_tariff(QStringLiteral("Χαλασμένη"), QStringLiteral("60|2|25:00|26:00|1|"), money);
    EXPECT_TRUE(check.unreadable);
    ASSERT_EQ(check.findings.size(), 1);
}

// The demo's time-priced services as db/demo.sql writes them now.
struct DemoService {
    const char* name;
    const char* notes;
};

class DemoTariffs : public ::testing::TestWithParam<DemoService> {};

TEST_P(DemoTariffs, ShowNothingToTheCheck) {
    const TariffCheck check =
        check_tariff(QString::fromUtf8(GetParam().name), QString::fromUtf8(GetParam().notes), money);
    EXPECT_TRUE(check.findings.isEmpty()) << check.findings.join('\n').toStdString();
}

// In day_and_night the windows 08:00-19:59 and 20:00-07:59 meet without a gap, and the day lists
// 23456 and 17 together make up the week. A changed row must keep both true.
INSTANTIATE_TEST_SUITE_P(
    Office, DemoTariffs,
    ::testing::Values(DemoService{"hourly",
                                  "60|2|||\n180|4|||\n1440|8|||\n4320|20|||\n10080|45|||\n46080|150|||"},
                      DemoService{"day_and_night",
                                  "1440|6|08:00|19:59|23456|\n1440|5|08:00|19:59|17|\n"
                                  "1440|4|20:00|07:59|1234567|"},
                      DemoService{"night", "1440|5|20:00|07:59|1234567|3\n1440|8|08:00|19:59|1234567|"},
                      DemoService{"day_24h", "1440|15||||\n4320|40||||\n10080|90||||\n46080|300||||"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace office
