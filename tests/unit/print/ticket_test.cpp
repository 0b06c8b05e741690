#include "park/printing.h"
#include "platform/print/code39.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

bool black(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y)) < 128;
}

// First row from the top with a black pixel in the columns [x0, x1); -1 when none.
int first_black_row(const QImage& img, int x0, int x1) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (black(img, x, y)) return y;
    return -1;
}

// Columns of the symbol's row y that are black, from x = 70 to the last black one.
QString bar_pattern(const QImage& img, int y) {
    QString s;
    for (int x = 70; x < img.width(); ++x) s += black(img, x, y) ? '1' : '0';
    while (s.endsWith('0')) s.chop(1);
    return s;
}

TEST(TicketPicture, BarcodeSitsBelowTheFilledLines) {
    // Ten short lines at 9 points: the symbol starts (10 + 1) * 12 pixels down, at x = 70.
    const QString text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n0";
    const QImage img = park::ticket_picture(text, "Lucida Console", 9, 96, "ABE1234");
    ASSERT_EQ(img.size(), QSize(400, 1000));
    EXPECT_EQ(park::ticket_barcode_top(text, 9), 132);
    EXPECT_EQ(first_black_row(img, 60, 400), 132);
    EXPECT_TRUE(black(img, 70, 132));  // the start character opens with a bar
    EXPECT_FALSE(black(img, 69, 150));
    EXPECT_TRUE(black(img, 70, 181));  // 50 pixels high
    EXPECT_FALSE(black(img, 70, 182));
    const int textTop = first_black_row(img, 0, 60);  // the first line's "1" from the top-left
    EXPECT_GE(textTop, 0);
    EXPECT_LT(textTop, 12);
    EXPECT_FALSE(black(img, 399, 999));  // white background

    // Code 39: 13 modules per character and a narrow gap, start and stop included.
    EXPECT_EQ(bar_pattern(img, 150).size(), (7 + 2) * 13 - 1);
}

// The text keeps the display's scale, where the barcode's position expects it; pixelsperinch
// only narrows the area it may fill to the picture's size in inches at that resolution.
TEST(TicketPicture, PixelsPerInchNarrowsTheTextAreaNotTheTextSize) {
    const QString row(60, 'W');
    QStringList rows;
    for (int i = 0; i < 80; ++i) rows << row;
    const QString text = rows.join('\n');
    const QString noSymbol = QString::fromUtf8("ΑΒΓ");  // nothing of it in Code 39: text alone
    const QImage atDisplay = park::ticket_picture(text, "x", 9, 96, noSymbol);
    struct {
        int ppi;
        QSize area;  // 400 x 1000 pixels * 96 / ppi
    } cases[] = {{120, {320, 800}}, {192, {200, 500}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppi);
        const QImage img = park::ticket_picture(text, "x", 9, c.ppi, noSymbol);
        int differing = 0, outside = 0, outsideAtDisplay = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Inside the area the same pixels as at the display's resolution; outside it nothing.
                const bool inArea = x < c.area.width() && y < c.area.height();
                if (inArea && black(img, x, y) != black(atDisplay, x, y)) ++differing;
                if (x >= c.area.width() || y >= c.area.height()) {
                    outside += black(img, x, y);
                    outsideAtDisplay += black(atDisplay, x, y);
                }
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_GT(outsideAtDisplay, 0);  // the text is long and wide enough to be cut
    }
}

TEST(TicketPicture, FontSizeMovesTheBarcode) {
    EXPECT_EQ(park::ticket_barcode_top("a\nb\n", 12), 3 * 16);  // a final line break adds no line
    EXPECT_EQ(park::ticket_barcode_top("", 9), 12);
}

TEST(TicketPicture, CharactersOutsideCode39AreLeftOut) {
    EXPECT_EQ(print::code39Content(QString::fromUtf8("ΑΒΕ-12 a*%")), "-12 %");

    const QImage mixed = park::ticket_picture("", "x", 9, 96, QString::fromUtf8("ΑΒΕ1234"));
    const QImage plain = park::ticket_picture("", "x", 9, 96, "1234");
    EXPECT_EQ(bar_pattern(mixed, 20), bar_pattern(plain, 20));
    EXPECT_FALSE(bar_pattern(plain, 20).isEmpty());

    // Nothing left to encode: the ticket is still made, without a symbol.
    const QImage none = park::ticket_picture("", "x", 9, 96, QString::fromUtf8("ΑΒΓ"));
    EXPECT_EQ(first_black_row(none, 0, 400), -1);
}

}  // namespace
