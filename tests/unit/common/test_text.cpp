#include "common/kelvotools.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(Text, Blanks) {
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank("   "));
    EXPECT_FALSE(is_blank("\t"));
    EXPECT_FALSE(is_blank("  x "));
}

TEST(Text, FieldOf) {
    struct Case {
        const char* text;
        int n;
        char sep;
        const char* expected;
    };
    // Fields count from 1. Field 0 and fields past the last give an empty text, which looks the
    // same as a field that is there but empty.
    const Case cases[] = {
        {"a:b:c", 2, ':', "b"}, {"a:b", 3, ':', ""},    {"abc", 1, ':', "abc"},  {"a::c", 2, ':', ""},
        {";x", 1, ';', ""},     {"x;", 2, ';', ""},     {"a|b||c", 4, '|', "c"}, {"a|b||c", 5, '|', ""},
        {"", 1, ':', ""},       {"a:b:c", 3, ':', "c"}, {"a b", 0, ' ', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(field_of(QString::fromUtf8(c.text), c.n, QChar(c.sep)), QString::fromUtf8(c.expected))
            << c.text << " field " << c.n;
}

TEST(Text, CountFields) {
    // The count is not simply separators plus one: "5," gives 2, but "," gives 1 and ",," gives 2.
    const std::pair<const char*, int> cases[] = {{"", 0},   {"5", 1},    {"5,7", 2}, {"5,", 2},
                                                 {",,", 2}, {"a,,b", 3}, {",", 1}};
    for (auto [text, expected] : cases) EXPECT_EQ(count_fields(text, QChar(',')), expected) << text;
}

TEST(Text, CountTextIgnoresCaseAndDoesNotOverlap) {
    EXPECT_EQ(count_text("Mobile/mobile/MOBILE", "mobile"), 3);
    // The search goes on after the end of a match, so the middle "a" is not used twice.
    EXPECT_EQ(count_text("aaa", "aa"), 1);
    EXPECT_EQ(count_text("ΑΒΓ αβγ", "αβγ"), 2);
    EXPECT_EQ(count_text("abc", "x"), 0);
}

TEST(Text, FoldGreek) {
    // Accents go from capitals as well as small letters, and the final ς becomes Σ like any other
    // sigma, so different spellings of a word fold to the same text.
    const std::pair<const char*, const char*> cases[] = {
        {"Άρης ϊ", "ΑΡΗΣ Ι"},
        {"άέήίύώςόϊϋ", "ΑΕΗΙΥΩΣΟΙΥ"},
        {"ΆΈΉΊΎΏΌΪΫ", "ΑΕΗΙΥΩΟΙΥ"},
        {"abe1234", "ABE1234"},
        {"ΐΰ", "ΐΰ"},  // kept as single letters
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(fold_greek(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(Text, PlatePattern) {
    // Each character is replaced by the first entry that contains it, so "A" gives the first entry
    // and not "[AZ]". Characters found in no entry, such as the digits, stay as they are.
    const QStringList list{QString::fromUtf8("[AΑ]"), QString::fromUtf8("[BΒ]"), QString::fromUtf8("[AZ]")};
    EXPECT_EQ(plate_pattern(list, "AB12"), QString::fromUtf8("[AΑ][BΒ]12"));
    EXPECT_EQ(plate_pattern(list, "Z"), "[AZ]");  // the first entry that holds the character
    // Apostrophes are doubled, as an SQL text literal needs, both in plain characters and inside
    // an entry.
    EXPECT_EQ(plate_pattern({}, "O'K"), "O''K");
    EXPECT_EQ(plate_pattern({"['x]"}, "'"), "[''x]");
}

TEST(CodePage, DosGreekOfATotalLine) {
    const QByteArray cp1253 = to_windows_1253(QString::fromUtf8("Σύνολο €"));
    EXPECT_EQ(cp1253, QByteArray("\xD3\xFD\xED\xEF\xEB\xEF\x20\x80"));
    // The euro sign comes out as a plain "e" (0x65), and the space passes through unchanged.
    EXPECT_EQ(to_dos_greek(cp1253), QByteArray("\x91\xE7\xA4\xA6\xA2\xA6\x20\x65"));
}

TEST(CodePage, DosGreekTable) {
    // Windows-1253 text -> expected code page 737 bytes.
    const std::pair<const char*, QByteArray> cases[] = {
        {"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ", QByteArray("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B"
                                                "\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97")},
        {"αβγδεζηθικλμνξοπρστυφχψω", QByteArray("\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0\xA1\xA2\xA3"
                                                "\xA4\xA5\xA6\xA7\xA8\xA9\xAB\xAC\xAD\xAE\xAF\xE0")},
        {"άέήίόύώ", QByteArray("\xE1\xE2\xE3\xE5\xE6\xE7\xE9")},
        {"ΆΈΉΊΌΎΏ", QByteArray("\xEA\xEB\xEC\xED\xEE\xEF\xF0")},
        {"ϋΫϊΪ", QByteArray("\xF5\xF5\xF4\xF4")},
        {"ςΐΰ Az9", QByteArray("\xF2\xC0\xE0 Az9")},  // not in the table: unchanged
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(to_dos_greek(to_windows_1253(QString::fromUtf8(text))), expected) << text;
}

TEST(CodePage, Windows1253UnmappableBecomesQuestionMark) {
    // The emoji takes two UTF-16 units but must give a single question mark.
    EXPECT_EQ(to_windows_1253(QString::fromUtf8("Ωш€😀x")), QByteArray("\xD9?\x80?x"));
    EXPECT_EQ(from_windows_1253(QByteArray("\xC1\xE2\x80 ok")), QString::fromUtf8("Αβ€ ok"));
    // 0xD2 has no character in Windows-1253, so decoding yields the replacement character rather
    // than a question mark.
    EXPECT_EQ(from_windows_1253(QByteArray("\xD2")), QString(QChar(QChar::ReplacementCharacter)));
}

TEST(System, AccountAndComputerNames) {
    const QString name = account_name();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.contains('\''));
    std::FILE* id = popen("id -un", "r");
    ASSERT_NE(id, nullptr);
    char buf[256] = {};
    // Reads one byte less than the buffer holds, which leaves its last byte zero.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, id);
    pclose(id);
    // The command's output ends in a line feed, hence the trim, and apostrophes are taken out
    // because account_name never returns them.
    EXPECT_EQ(name, QString::fromLocal8Bit(buf, static_cast<qsizetype>(n)).trimmed().remove('\''));
    EXPECT_FALSE(computer_name().isEmpty());
}

}  // namespace
