#include "common/kelvotools.h"
#include "greek_regional.h"
#include "qstring_print.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

class Numbers : public ::testing::Test {
  protected:
    // Runs before each Numbers test, so a test may install other settings without putting the old
    // ones back.
    void SetUp() override { set_regional_settings(greek_regional()); }
};

// Digits are gathered wherever they stand and a minus anywhere makes the result negative, so
// "12-34" gives -1234 and two minuses do not cancel out. The point in "1.5" is dropped, which
// leaves 15. Text without digits gives 0, and a value too large stops at the int maximum instead
// of wrapping.
TEST_F(Numbers, TextToInt) {
    const std::pair<const char*, int> cases[] = {
        {"12-34", -1234}, {"1.5", 15}, {"ab", 0},  {" 42 km", 42}, {"-", 0},
        {"--5", -5},      {"5-", -5},  {"   ", 0}, {"", 0},        {"99999999999", 2147483647},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(text_to_int(text), expected) << text;
}

// The strict reader takes a settings number, a tariff time's hours or a row key as a whole or not
// at all: where text_to_int would find digits in "12-34" or "1.5", it finds no number.
struct WholeNumberCase {
    // Becomes the end of the generated test name, so it must be unique and hold only characters
    // gtest accepts there.
    const char* name;
    const char* text;
    // An empty value means that whole_number finds nothing and whole_number_value throws.
    std::optional<int> value;
};

class WholeNumber : public ::testing::TestWithParam<WholeNumberCase> {};

TEST_P(WholeNumber, ReadsTheWholeTextOrNothing) {
    const WholeNumberCase& c = GetParam();
    EXPECT_EQ(whole_number(QString::fromUtf8(c.text)), c.value);
    if (c.value) {
        EXPECT_EQ(whole_number_value(QString::fromUtf8(c.text)), *c.value);
    } else {
        // A try block instead of EXPECT_THROW, because the wording of the error is checked too.
        // ADD_FAILURE records a missing exception; an exception of another type escapes and fails
        // the test.
        try {
            whole_number_value(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error for '" << c.text << "'";
        } catch (const ConversionError& e) {
            // The message quotes the text untouched, blanks included: "12 " is reported as '12 '.
            EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

// Blanks or a tab before the number are accepted, a blank after it is not. 2147483648 is refused,
// where text_to_int would stop at the maximum. Smallest is written as a subtraction because
// 2147483648 does not fit an int, so its negation would have a wider type.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumber,
    ::testing::Values(
        WholeNumberCase{"Plain", "42", 42}, WholeNumberCase{"Zero", "0", 0},
        WholeNumberCase{"LeadingBlanks", "   8", 8}, WholeNumberCase{"LeadingTab", "\t8", 8},
        WholeNumberCase{"Negative", "-7", -7}, WholeNumberCase{"Plus", "+5", 5},
        WholeNumberCase{"Largest", "2147483647", 2147483647},
        WholeNumberCase{"Smallest", "-2147483648", -2147483647 - 1},
        WholeNumberCase{"Empty", "", std::nullopt}, WholeNumberCase{"Blanks", "   ", std::nullopt},
        WholeNumberCase{"TrailingBlank", "12 ", std::nullopt}, WholeNumberCase{"Letters", "x", std::nullopt},
        WholeNumberCase{"Unit", "42 km", std::nullopt}, WholeNumberCase{"Decimal", "1.5", std::nullopt},
        WholeNumberCase{"InnerMinus", "12-34", std::nullopt}, WholeNumberCase{"Hex", "0x10", std::nullopt},
        WholeNumberCase{"TooLarge", "2147483648", std::nullopt}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Letters alone give "0" but blanks alone give an empty text, so a caller can tell the two apart.
TEST_F(Numbers, NumberChars) {
    EXPECT_EQ(number_chars("€ 3,20 x"), "3,20");
    EXPECT_EQ(number_chars("abc"), "0");
    EXPECT_EQ(number_chars("  "), "");
    EXPECT_EQ(number_chars("1.5"), "15");  // "." is not the separator here
}

// One separator of either kind is a decimal point. Two of them, alike or mixed, give 0, so a
// grouped "1.234,5" is not read as 1234.5.
TEST_F(Numbers, TextToFloatAcceptsEitherPoint) {
    const std::pair<const char*, double> cases[] = {
        {"12,5", 12.5},          {"12.5", 12.5}, {"-0.75", -0.75}, {"€ 3.20", 3.2}, {"7", 7},
        {"1.234,5", 0},          {"1,234.5", 0}, {"1.2.3", 0},     {",", 0},        {".", 0},
        {"12.50\r\nnote", 12.5}, {"  ", 0},      {"-12", -12},     {"5,", 5},
    };
    for (auto [text, expected] : cases) EXPECT_DOUBLE_EQ(text_to_float(text), expected) << text;
}

// The region's own separator does not narrow what is read: the comma still works with a point
// region, and mixed separators still give 0.
TEST_F(Numbers, TextToFloatWithPointRegion) {
    RegionalSettings rs = greek_regional();
    rs.decimalSeparator = '.';
    set_regional_settings(rs);
    EXPECT_DOUBLE_EQ(text_to_float("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(text_to_float("1.234,5"), 0);
}

// A lone "," gives 0 in the table above, but a separator left beside other characters with no
// digit is an error.
TEST_F(Numbers, TextToFloatRaisesWhenOnlyASeparatorIsLeft) {
    EXPECT_THROW(text_to_float("-."), ConversionError);
    EXPECT_THROW(text_to_float("x,"), ConversionError);
}

TEST_F(Numbers, FormatNumber) {
    struct Case {
        // digits is the least width of the whole part, filled with blanks: 12.5 at 5 gives three
        // blanks before "12". decimals below 100 is the number of places. From 100 the value is
        // first taken down to a whole number and from 200 up to one, and the rest is the places:
        // 101 turns -0.5 into "-1,0", 201 turns -7.9 into "-7,0".
        int digits, decimals;
        bool currency;
        double value;
        const char* expected;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The width never cuts: 1234.56
    // at width 3 keeps its four digits, and 99.999 carries over to "100,00".
    const Case cases[] = {
        {0, 2, false, 5, "5,00"},
        {0, 2, false, -0.5, "-0,50"},
        {1, 2, true, 3.456, "3,46 €"},
        {5, 2, false, 12.5, "   12,50"},
        {5, 2, false, -12.5, "-12,50"},
        {0, 102, false, 7.9, "7,00"},
        {0, 200, false, 7.1, "8"},
        {0, 0, false, 2.5, "3"},
        {0, 0, false, -2.5, "-3"},
        {5, 0, false, 5, "   05"},
        {0, 2, false, 0.005, "0,01"},
        {0, 2, false, 1.005, "1,01"},  // the amount as written, not its binary neighbour
        {0, 2, false, 2.675, "2,68"},
        {3, 1, false, 1234.56, "1234,6"},
        {0, 2, false, 0, "0,00"},
        {0, 2, false, -0.001, "0,00"},        // no minus sign on a zero
        {0, 15, false, 1.5, "1,5000000000"},  // decimals capped at 10
        {0, 101, false, -0.5, "-1,0"},
        {0, 201, false, -7.9, "-7,0"},
        {2, 2, false, 99.999, "100,00"},
        {0, 2, false, 1e15, "1000000000000000,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_number(c.digits, c.decimals, c.currency, c.value), QString::fromUtf8(c.expected))
            << c.digits << " " << c.decimals << " " << c.value;
}

TEST_F(Numbers, FormatNumberNegativeNeverPadded) {
    // Currency is off, so a blank in the result could only be padding; at widths 5 and 10 a
    // positive 3.25 would have some.
    for (int digits : {0, 1, 5, 10})
        EXPECT_FALSE(format_number(digits, 2, false, -3.25).contains(' ')) << digits;
}

// The blank between symbol and amount stays when the symbol moves to the front.
TEST_F(Numbers, CurrencyBeforeTheAmount) {
    RegionalSettings rs = greek_regional();
    rs.currencySymbol = "$";
    rs.currencyAfter = false;
    rs.decimalSeparator = '.';
    set_regional_settings(rs);
    EXPECT_EQ(format_number(0, 2, true, 3.5), "$ 3.50");
}

// 1505 minutes are one day (1440), one hour (60) and 5 minutes, hence "01:01:05". Days may grow
// past two digits, and a negative count is shown as zero.
TEST_F(Numbers, MinutesToDhm) {
    const std::pair<long long, const char*> cases[] = {
        {59, "00:00:59"}, {1505, "01:01:05"}, {144000, "100:00:00"}, {1440, "01:00:00"},
        {0, "00:00:00"},  {-3, "00:00:00"},   {1564, "01:02:04"}};
    for (auto [minutes, expected] : cases) EXPECT_EQ(minutes_to_dhm(minutes), expected) << minutes;
}

TEST_F(Numbers, DateTimeTexts) {
    // The 45 milliseconds are there for the zzz pattern, which pads them to "045".
    const QDateTime when(QDate(2025, 3, 5), QTime(14, 3, 7, 45));
    const std::pair<const char*, const char*> cases[] = {
        {"dd/mm/yyyy HH:nn:ss", "05/03/2025 14:03:07"},
        {"dd/mm/yyyy hh:nn", "05/03/2025 14:03"},
        {"hh:mm:ss:zzz", "14:03:07:045"},  // m right after an hour is minutes
        {"d/m/yy", "5/3/25"},
        {"yyyy_mm_dd 'at' h", "2025_03_05 at 14"},
    };
    for (auto [pattern, expected] : cases) EXPECT_EQ(format_date_time(when, pattern), expected) << pattern;

    // "/" and ":" in a pattern stand for the region's separators, so the same pattern writes
    // points here and expects points when it reads them back.
    RegionalSettings rs = greek_regional();
    rs.dateSeparator = '.';
    rs.timeSeparator = '.';
    set_regional_settings(rs);
    EXPECT_EQ(format_date_time(when, "dd/mm/yyyy hh:nn"), "05.03.2025 14.03");
    EXPECT_EQ(parse_date_time("05.03.2025 14.03", "dd/mm/yyyy hh:nn"),
              QDateTime(QDate(2025, 3, 5), QTime(14, 3)));
}

// The clock's text is made once a second: it must still be this second's, in the pattern asked,
// and follow a change of separators at once.
TEST_F(Numbers, CurrentSecondFollowsPatternAndSeparators) {
    const auto inTheSecond = [](const QString& pattern) {
        for (;;) {
            const qint64 before = QDateTime::currentSecsSinceEpoch();
            const QString text = format_current_second(pattern);
            if (QDateTime::currentSecsSinceEpoch() == before)
                return std::pair{text, format_date_time(QDateTime::fromSecsSinceEpoch(before), pattern)};
        }
    };
    const auto [slashes, expected] = inTheSecond("dd/mm/yyyy hh:nn:ss");
    EXPECT_EQ(slashes, expected);
    const auto [time, timeExpected] = inTheSecond("hh:nn:ss");
    EXPECT_EQ(time, timeExpected);

    RegionalSettings rs = greek_regional();
    rs.dateSeparator = '-';
    set_regional_settings(rs);
    const auto [dashes, dashesExpected] = inTheSecond("dd/mm/yyyy hh:nn:ss");
    EXPECT_EQ(dashes, dashesExpected);
    EXPECT_TRUE(dashes.contains('-')) << dashes.toStdString();
}

TEST_F(Numbers, ParseDateTime) {
    EXPECT_EQ(parse_date_time("5/3/2025 9:07:30", "d/m/yyyy h:nn:ss"),
              QDateTime(QDate(2025, 3, 5), QTime(9, 7, 30)));
    // A day the calendar lacks, a missing time and leftover text each make the whole result
    // invalid; nothing is half filled in.
    EXPECT_FALSE(parse_date_time("31/02/2025 10:00", "dd/mm/yyyy hh:nn").isValid());
    EXPECT_FALSE(parse_date_time("05/03/2025", "dd/mm/yyyy hh:nn").isValid());
    EXPECT_FALSE(parse_date_time("05/03/2025 10:00x", "dd/mm/yyyy hh:nn").isValid());
}

TEST(Regional, TakenFromALocale) {
    struct Case {
        const char* locale;
        char decimal;
        const char* currency;
        bool after;
        char dateSep;
        const char* sample;  // 5 March 2025 14:03:07 in short date and long time format
    };
    // Day and month are padded only where the locale does so. The en_US row expects a 24-hour time
    // without AM or PM, although that locale's own format is a 12-hour one.
    const Case cases[] = {
        {"el_GR", ',', "€", true, '/', "5/3/25 14:03:07"},
        {"de_DE", ',', "€", true, '.', "05.03.25 14:03:07"},
        {"en_US", '.', "$", false, '/', "3/5/25 14:03:07"},
    };
    const QDateTime when(QDate(2025, 3, 5), QTime(14, 3, 7));
    for (const Case& c : cases) {
        const RegionalSettings rs = regional_settings_from(QLocale(c.locale));
        EXPECT_EQ(rs.decimalSeparator, QChar(c.decimal)) << c.locale;
        EXPECT_EQ(rs.currencySymbol, QString::fromUtf8(c.currency)) << c.locale;
        EXPECT_EQ(rs.currencyAfter, c.after) << c.locale;
        EXPECT_EQ(rs.dateSeparator, QChar(c.dateSep)) << c.locale;
        EXPECT_EQ(rs.timeSeparator, QChar(':')) << c.locale;
        // format_date_time takes its separators from the installed settings, not from rs, so each
        // row has to be installed before its sample is made.
        set_regional_settings(rs);
        EXPECT_EQ(format_date_time(when, rs.shortDateFormat + " " + rs.longTimeFormat), c.sample) << c.locale;
    }
}

TEST(Regional, ALocaleWithoutNumericDatesKeepsTheUsualSeparators) {
    // A service started without LANG runs in the C locale, whose short date is "d MMM yyyy".
    const RegionalSettings rs = regional_settings_from(QLocale::c());
    EXPECT_EQ(rs.dateSeparator, QChar('/'));
    EXPECT_EQ(rs.timeSeparator, QChar(':'));
}

TEST(Regional, RefreshReadsTheSystemLocale) {
    // Clears what an earlier test installed, so a refresh that did nothing would leave bare
    // defaults to be compared.
    set_regional_settings(RegionalSettings{});
    refresh_regional_settings();
    const RegionalSettings rs = regional_settings();
    const RegionalSettings expected = regional_settings_from(regional_locale());
    EXPECT_EQ(rs.decimalSeparator, expected.decimalSeparator);
    EXPECT_EQ(rs.shortDateFormat, expected.shortDateFormat);
    EXPECT_FALSE(rs.shortDateFormat.isEmpty());
    EXPECT_FALSE(rs.longTimeFormat.isEmpty());
}

// ctest runs this under LANG=C, with no locale variable at all and under en_US (see CMakeLists).
TEST(Regional, WithoutALocaleTheFormatsAreGreek) {
    const QLocale system = QLocale::system();
    set_regional_settings(RegionalSettings{});
    refresh_regional_settings();
    const RegionalSettings rs = regional_settings();
    const QDateTime when(QDate(2025, 3, 3), QTime(13, 30, 1));
    // One text shows the decimal separator, the side of the currency symbol, the date order and
    // the time format together.
    const QString shown = format_number(1, 2, true, 3) + " " +
                          format_date_time(when, rs.shortDateFormat + " " + rs.longTimeFormat);
    // Qt reports the C language both for LANG=C and when no locale variable is set, so both of
    // those runs come here.
    if (system.language() == QLocale::C) {
        EXPECT_EQ(shown, QString::fromUtf8("3,00 € 3/3/25 13:30:01"));
    } else {
        // A locale the machine sets is kept as it is.
        EXPECT_EQ(regional_locale().name(), system.name());
        EXPECT_EQ(rs.decimalSeparator, system.decimalPoint().at(0));
    }
}

}  // namespace
