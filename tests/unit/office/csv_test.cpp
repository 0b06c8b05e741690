// The accountant's CSV: a byte-order mark, ";" fields, "," decimals, quoting where a field needs it.

#include "office/csv.h"

#include <gtest/gtest.h>

namespace office {
namespace {

// The three bytes EF BB BF are the byte-order mark in UTF-8. They stand once, before the first
// row, and the last row ends in CR LF like the one before it.
TEST(Csv, StartsWithAByteOrderMarkAndEndsEachRowWithCrLf) {
    const QByteArray file =
        csv_file({{QStringLiteral("Πινακίδα"), QStringLiteral("Θέση")}, {"ABE1234", "A1"}});
    EXPECT_EQ(file, QByteArray("\xEF\xBB\xBF") + QStringLiteral("Πινακίδα;Θέση\r\nABE1234;A1\r\n").toUtf8());
}

struct FieldCase {
    const char* name;
    const char* field;
    const char* written;
};

class CsvFields : public ::testing::TestWithParam<FieldCase> {};

// The plain and the empty field go out as they are. A separator, a quote, a line feed or a
// carriage return puts the field in quotes, and a quote inside is doubled: say "hi" becomes "say
// ""hi""".
TEST_P(CsvFields, AreQuotedOnlyWhenTheyWouldBreakTheRow) {
    const FieldCase& c = GetParam();
    const QByteArray file = csv_file({{QString::fromUtf8(c.field), "x"}});
    // mid(3) skips the byte-order mark. The second field, "x", shows that the separator lands
    // after the closing quote and not inside it.
    EXPECT_EQ(file.mid(3), QByteArray(c.written) + ";x\r\n");
}

INSTANTIATE_TEST_SUITE_P(Csv, CsvFields,
                         ::testing::Values(FieldCase{"plain", "Μετρητά", "Μετρητά"},
                                           FieldCase{"semicolon", "a;b", "\"a;b\""},
                                           FieldCase{"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                                           FieldCase{"line_break", "a\nb", "\"a\nb\""},
                                           FieldCase{"carriage_return", "a\rb", "\"a\rb\""},
                                           FieldCase{"empty", "", ""}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A plate, position or name that a spreadsheet would run as a formula stays text: quoted behind
// an apostrophe. The file's own numbers, negative amounts among them, stay numbers.
INSTANTIATE_TEST_SUITE_P(
    CsvFormula, CsvFields,
    ::testing::Values(FieldCase{"equals", "=1+2", "\"'=1+2\""}, FieldCase{"plus", "+30", "\"'+30\""},
                      FieldCase{"minus", "-ABE1234", "\"'-ABE1234\""},
                      FieldCase{"at", "@SUM(A1)", "\"'@SUM(A1)\""}, FieldCase{"tab", "\tA1", "\"'\tA1\""},
                      FieldCase{"carriage_return", "\rA1", "\"'\rA1\""},
                      FieldCase{"formula_with_quote", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                      FieldCase{"formula_with_semicolon", "=A1;B1", "\"'=A1;B1\""},
                      FieldCase{"negative_amount", "-6,20", "-6,20"}, FieldCase{"negative_count", "-3", "-3"},
                      FieldCase{"sign_inside", "A-1=2", "A-1=2"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct AmountCase {
    const char* name;
    double value;
    const char* text;
};

class CsvAmounts : public ::testing::TestWithParam<AmountCase> {};

TEST_P(CsvAmounts, HaveTwoDecimalsAfterAComma) {
    EXPECT_EQ(csv_amount(GetParam().value), QString::fromLatin1(GetParam().text));
}

// The value is rounded before its sign is written: -0.001 rounds to zero and must not come out as
// "-0,00", while -6.2 keeps its minus. 0.1 + 0.2 is slightly above 0.3 in binary and still gives
// "0,30". Thousands get no separator.
INSTANTIATE_TEST_SUITE_P(Csv, CsvAmounts,
                         ::testing::Values(AmountCase{"whole", 12, "12,00"}, AmountCase{"cents", 6.2, "6,20"},
                                           AmountCase{"no_grouping", 1234567.5, "1234567,50"},
                                           AmountCase{"negative", -6.2, "-6,20"},
                                           AmountCase{"binary_tail", 0.1 + 0.2, "0,30"},
                                           // 2.50 at 13% VAT computes a hair below 2.825.
                                           AmountCase{"half_cent_from_vat", 2.5 * 1.13, "2,83"},
                                           AmountCase{"negative_zero", -0.001, "0,00"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace office
