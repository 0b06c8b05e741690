// Plates that are one car under the look-alike folding, and plates that stay apart.

#include "park/plate_key.h"

#include <gtest/gtest.h>

namespace park {
namespace {

struct KeyCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

class PlateKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PlateKeys, FoldLookAlikesAndKeepOtherPlatesApart) {
    const KeyCase& c = GetParam();
    // One search line, which makes zero, Latin O and Greek Ο count as the same character. The
    // search_line case needs it: KO01 and K0O1 differ only in the order of O and 0.
    const QStringList lines{QStringLiteral("[0OΟ]")};
    // Compares two keys with each other and never with a fixed text, so the form of the key may
    // change as long as the same plates still meet.
    EXPECT_EQ(plate_key(QString::fromUtf8(c.a), lines) == plate_key(QString::fromUtf8(c.b), lines), c.same)
        << plate_key(QString::fromUtf8(c.a), lines).toStdString() << " / "
        << plate_key(QString::fromUtf8(c.b), lines).toStdString();
}

// The false cases guard against folding too much: Γ has no Latin look-alike, Π must not become N,
// and the same letters in another order stay another plate.
INSTANTIATE_TEST_SUITE_P(Park, PlateKeys,
                         ::testing::Values(KeyCase{"greek_capitals", "ABE1234", "ΑΒΕ1234", true},
                                           KeyCase{"greek_lower_accented", "ABE1234", "άβέ1234", true},
                                           KeyCase{"cyrillic", "ABE1234", "АВЕ1234", true},
                                           KeyCase{"full_width", "ABE1234", "ＡＢＥ１２３４", true},
                                           KeyCase{"dash_dot_blank", "ABE1234", "A.BE- 1234", true},
                                           KeyCase{"search_line", "KO01", "K0O1", true},
                                           KeyCase{"other_digit", "ABE1234", "ABE1235", false},
                                           KeyCase{"greek_without_look_alike", "ΓΒΕ1234", "ABE1234", false},
                                           KeyCase{"greek_pi_is_not_n", "ΠΒΕ1234", "NBE1234", false},
                                           KeyCase{"order_matters", "ABE1234", "BAE1234", false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace park
