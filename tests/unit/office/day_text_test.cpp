// The takings day as an operator types it: a two-digit year is 20yy, never a year of the first
// century, and what cannot be read as a day is refused rather than read as some other day. And
// durations as the office page writes them: days in words, never "01:13:00" for a day and 13 hours.

#include "office/day_text.h"

#include <gtest/gtest.h>

namespace office {
namespace {

struct DayCase {
    const char* name;
    const char* typed;
    QDate day;  // invalid: refused
};

class TypedDays : public ::testing::TestWithParam<DayCase> {};

TEST_P(TypedDays, AreReadAsTheGreekShortDateOrRefused) {
    const DayCase& c = GetParam();
    const std::optional<QDate> day = read_day(QString::fromUtf8(c.typed));
    if (c.day.isValid()) {
        ASSERT_TRUE(day.has_value());
        EXPECT_EQ(*day, c.day);
    } else {
        EXPECT_FALSE(day.has_value()) << day->toString(Qt::ISODate).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Office, TypedDays,
                         ::testing::Values(DayCase{"four_digit_year", "20/03/2026", QDate(2026, 3, 20)},
                                           DayCase{"two_digit_year", "20/03/26", QDate(2026, 3, 20)},
                                           DayCase{"single_digits", "1/3/26", QDate(2026, 3, 1)},
                                           DayCase{"blanks_around", " 20/03/2026 ", QDate(2026, 3, 20)},
                                           DayCase{"year_00", "01/01/00", QDate(2000, 1, 1)},
                                           DayCase{"leap_day_short", "29/02/28", QDate(2028, 2, 29)},
                                           DayCase{"one_digit_year", "20/03/6", QDate()},
                                           DayCase{"three_digit_year", "20/03/026", QDate()},
                                           DayCase{"dashes", "20-03-2026", QDate()},
                                           DayCase{"no_such_day", "31/04/2026", QDate()},
                                           DayCase{"not_leap", "29/02/27", QDate()},
                                           DayCase{"month_13", "01/13/26", QDate()},
                                           DayCase{"empty", "", QDate()}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

struct AnalysisCase {
    const char* name;
    const char* line;   // as the kiosk's pricing writes it
    const char* shown;  // on the office page
};

class AnalysisLines : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(AnalysisLines, WriteTheirDurationWithDaysInWords) {
    const AnalysisCase& c = GetParam();
    EXPECT_EQ(analysis_in_words(QString::fromUtf8(c.line)), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Office, AnalysisLines,
    ::testing::Values(
        AnalysisCase{"under_an_hour", "03/03/2025: 2,00 € Διάρκεια: 45' (00:00:45)",
                     "03/03/2025: 2,00 € Διάρκεια: 45' (00:45)"},
        AnalysisCase{"hours", ": 6,20 € Διάρκεια: 91' (00:01:31)", ": 6,20 € Διάρκεια: 91' (01:31)"},
        AnalysisCase{"a_day_and_13_hours", ": 20,00 Διάρκεια: 2220' (01:13:00)",
                     ": 20,00 Διάρκεια: 2220' (1 ημ. 13:00)"},
        AnalysisCase{"whole_days", ":* 1,50 Διάρκεια 4320' (03:00:00)",
                     ":* 1,50 Διάρκεια 4320' (3 ημ. 00:00)"},
        AnalysisCase{"over_99_days", ": 1,00 D 145000' (100:16:40)", ": 1,00 D 145000' (100 ημ. 16:40)"},
        // The minutes are read, not the days:hours:minutes beside them.
        AnalysisCase{"minutes_decide", ": 1,00 D 1500' (00:00:00)", ": 1,00 D 1500' (1 ημ. 01:00)"},
        AnalysisCase{"summary_line", "... και 12 ακόμη χρεώσεις: 96,00 €",
                     "... και 12 ακόμη χρεώσεις: 96,00 €"},
        AnalysisCase{"no_duration_at_the_end", "(00:01:31) 91' 2,00", "(00:01:31) 91' 2,00"},
        AnalysisCase{"empty", "", ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(DurationText, WritesDaysInWordsAndNothingBelowZero) {
    EXPECT_EQ(duration_text(0), "00:00");
    EXPECT_EQ(duration_text(100), "01:40");
    EXPECT_EQ(duration_text(1439), "23:59");
    EXPECT_EQ(duration_text(1440), QStringLiteral("1 ημ. 00:00"));
    EXPECT_EQ(duration_text(2220), QStringLiteral("1 ημ. 13:00"));
    EXPECT_EQ(duration_text(-5), "00:00");
}

}  // namespace
}  // namespace office
