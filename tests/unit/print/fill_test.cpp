/*
 * Fills the placeholders of receipt and book templates from a document and checks the resulting
 * text. fill_receipt and fill_book share most placeholders but differ in the order of replacement,
 * in the quantity's unit, in #POS and #ANA, and in the document time of a cancellation. Numbers
 * and dates are written by the process-wide regional settings, which the fixture fixes before each
 * test and puts back afterwards. Control characters are removed from the values, not from the
 * template.
 */
#include "common/kelvotools.h"
#include "park/print_fill.h"

#include <gtest/gtest.h>

using park::PrintDecimals;
using park::PrintedDocument;

namespace {

class FillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = regional_settings();
        set_regional_settings({',', QString("€"), true, '/', ':', "dd/mm/yyyy", "hh:nn:ss"});
    }
    void TearDown() override { set_regional_settings(saved_); }
    RegionalSettings saved_;
};

// The total 6.2, the price 5 and the VAT rate 24 all differ, as do the two moments, so a
// placeholder that takes the wrong field shows up in the text.
PrintedDocument exit_document() {
    PrintedDocument d;
    d.Parastatiko = 95;
    d.Pinakida = "ABE1234";
    d.titlosp_ = "Ταμείο 1 / ΑΠΟΔΕΙΞΗ";
    d.Seira = "Α";
    d.Ariumospar = 17;
    d.Hmeromhnia = QDateTime(QDate(2025, 3, 3), QTime(12, 5, 9));
    d.apohmera = QDateTime(QDate(2025, 3, 3), QTime(10, 0, 0));
    d.PerigrafhEidoys = "Στάθμευση";
    d.Posothta = 2;
    d.monada_ = "Ώρες";
    d.synolo_ = 6.2;
    d.synolofpa_ = 5;
    d.fpa_ = 24;
    d.Sxetika = "ΕΙΣ Α#16";
    d.price_analysis = "03/03/2025 10:00 | 5,00\n03/03/2025 11:00 | 0,00";
    return d;
}

struct Case {
    const char* name;
    QString templ;
    QString receipt;  // fill_receipt, not a cancellation
    QString book;     // fill_book
};

TEST_F(FillTest, PlaceholdersOfReceiptAndBook) {
    const PrintedDocument doc = exit_document();
    // In order, the decimals of amounts, of the VAT rate and of the quantity: 6.2 prints as
    // "6,20", 24 as "24" and 2 as "2".
    const PrintDecimals dec{2, 0, 0};
    const QString ref = "ΕΙΣ Α#16";
    const Case cases[] = {
        {"plate twice, lower case left alone", "#PLA #pla #PLA", "ABE1234 #pla ABE1234",
         "ABE1234 #pla ABE1234"},
        {"reference, type, series, number", "#REL|#DOC|#ORD|#NUM", "ΕΙΣ Α#16|Ταμείο 1 / ΑΠΟΔΕΙΞΗ|Α|17",
         "ΕΙΣ Α#16|Ταμείο 1 / ΑΠΟΔΕΙΞΗ|Α|17"},
        {"dates", "#OUT|#INB", "03/03/2025 12:05:09|03/03/2025 10:00:00",
         "03/03/2025 12:05:09|03/03/2025 10:00:00"},
        {"quantity with its unit only on the receipt", "#DUR", "2 Ώρες", "2"},
        {"amounts and VAT", "#DES #TOT #PRI #VAT", "Στάθμευση 6,20 5,00 24", "Στάθμευση 6,20 5,00 24"},
        {"position and analysis only on the receipt", "#POS/#ANA",
         "ΕΙΣ Α#16/03/03/2025 10:00 | 5,00\n03/03/2025 11:00 | 0,00", "#POS/#ANA"},
        {"no placeholder", "ΣΥΝΟΛΟ", "ΣΥΝΟΛΟ", "ΣΥΝΟΛΟ"},
    };
    // The same template goes through both fillers. #REL takes the reference passed in, while #POS
    // comes from the document's Sxetika; here the two hold the same text. The "#16" inside it is
    // no placeholder and stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(park::fill_receipt(c.templ, ref, doc, dec, false), c.receipt);
        EXPECT_EQ(park::fill_book(c.templ, ref, doc, dec), c.book);
    }
}

// Placeholders are replaced one after another over the whole text, so a value is searched again by
// the replacements still to come. Changing the order therefore changes printouts whose values
// contain a placeholder.
TEST_F(FillTest, LaterPlaceholderInsideAValueIsReplacedToo) {
    PrintedDocument doc = exit_document();
    doc.titlosp_ = "Τύπος #ORD";  // the receipt replaces #DOC before #ORD, the book after it
    const PrintDecimals dec;
    EXPECT_EQ(park::fill_receipt("#DOC", "", doc, dec, false), "Τύπος Α");
    EXPECT_EQ(park::fill_book("#DOC", "", doc, dec), "Τύπος #ORD");
    // A reference naming the plate placeholder gets the plate in both.
    EXPECT_EQ(park::fill_receipt("#REL", "#PLA", doc, dec, false), "ABE1234");
    EXPECT_EQ(park::fill_book("#REL", "#PLA", doc, dec), "ABE1234");
}

TEST_F(FillTest, CancellationReceiptLeavesOutTheDocumentTimeButTheBookKeepsIt) {
    const PrintedDocument doc = exit_document();
    // The last argument marks a cancellation. #OUT is replaced by nothing rather than left
    // standing, so the brackets close up.
    EXPECT_EQ(park::fill_receipt("[#OUT]", "", doc, {}, true), "[]");
    EXPECT_EQ(park::fill_book("[#OUT]", "", doc, {}), "[03/03/2025 12:05:09]");
}

TEST_F(FillTest, DecimalsFollowTheSettingsAndNullValuesPrintNothing) {
    PrintedDocument doc = exit_document();
    doc.Posothta = 1.5;
    // Three decimals for the amount, one for VAT and two for the quantity: 6.2 gives "6,200", 24
    // gives "24,0" and 1.5 gives "1,50".
    EXPECT_EQ(park::fill_receipt("#DUR #TOT #VAT", "", doc, {3, 1, 2}, false), "1,50 Ώρες 6,200 24,0");

    // Nothing is set in this document. Null numbers and moments must vanish with their
    // placeholders instead of printing as zero or as a date.
    PrintedDocument empty;
    EXPECT_EQ(park::fill_receipt("<#NUM#OUT#INB#DUR#TOT#PRI#VAT>", "", empty, {}, false), "<>");
    EXPECT_EQ(park::fill_book("<#NUM#OUT#INB#DUR#TOT#PRI#VAT>", "", empty, {}), "<>");
}

TEST_F(FillTest, DateTimeTextDropsAnExactMidnight) {
    EXPECT_EQ(park::date_time_text(QDateTime(QDate(2025, 3, 4), QTime(0, 0))), "04/03/2025");
    // Midnight is tested to the millisecond: one millisecond later the time is kept, although it
    // prints as 00:00:00. A null moment gives an empty text.
    EXPECT_EQ(park::date_time_text(QDateTime(QDate(2025, 3, 4), QTime(0, 0, 0, 1))), "04/03/2025 00:00:00");
    EXPECT_EQ(park::date_time_text(QDateTime()), "");
}

}  // namespace

// Values never bring printer commands into a printout: control characters in a stored plate,
// position or description are dropped; the price analysis keeps only its own line breaks.
TEST(FillValuesTest, ControlCharactersInValuesNeverReachThePrintout) {
    // The length 13 is given because the text holds a zero byte and would otherwise end after
    // "AB". Once the control characters are gone, "ABE@1234" remains; the "@" after the escape is
    // printable and stays.
    PrintedDocument d = exit_document();
    d.Pinakida = QString::fromUtf8("AB\0E\x1b@12\f34\r\n", 13);
    // Neither character is ASCII: U+0085 is a control character and U+2028 a line separator. Both
    // must go as well, which leaves "A1".
    d.Sxetika = QStringLiteral("A\u00851\u2028");
    d.PerigrafhEidoys = "Στάθ\x0eμευση\x07";
    d.price_analysis = "10:00 | 5,00\r\n11:00 | 0,00\x1b";
    const QString receipt = park::fill_receipt("#PLA|#POS|#DES|#ANA", "", d, PrintDecimals{}, false);
    EXPECT_EQ(receipt, "ABE@1234|A1|Στάθμευση|10:00 | 5,00\n11:00 | 0,00");
    // The form feed belongs to the template, so it survives, while the ones in the values do not.
    const QString book = park::fill_book("#PLA #DES\f", "", d, PrintDecimals{});
    EXPECT_EQ(book, "ABE@1234 Στάθμευση\f");
}
