/*
 * Covers three choices made before printing: which installed printer to use, whether a receipt may
 * go out, and how large a picture becomes. The first two tests look names up in one shared list,
 * by pattern and then exactly with a default. The receipt test runs park settings through a rule
 * on movement types, and the last one scales pixel sizes between resolutions.
 */
#include "park/printing.h"
#include "platform/print/printers.h"

#include <gtest/gtest.h>

namespace {

// The order matters: both kiosks fit "Kiosk*58", and the expected B is the later one.
const QStringList installed = {"Kiosk A 58mm", "Office", "Kiosk B 58mm"};

TEST(PrinterChoice, FindPrinterByPattern) {
    struct {
        QString pattern;
        QString expected;
    } cases[] = {
        {"Kiosk*58", "Kiosk B 58mm"},     // the last match wins
        {"Kiosk A*", "Kiosk A 58mm"},     // empty part: prefix alone
        {"Kiosk*58*mm", "Kiosk B 58mm"},  // only the text up to the second "*" counts
        {"kiosk*58", "kiosk"},            // prefix is case-sensitive; nothing matches: the prefix
        {"Kiosk*80", "Kiosk"},           {"Nowhere", "Nowhere"},  // no "*": as it stands
        {"*Office", "Office"},           {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        EXPECT_EQ(print::find_printer(c.pattern, installed), c.expected);
    }
}

TEST(PrinterChoice, UnknownExactNameFallsBackToTheDefault) {
    EXPECT_EQ(print::resolvePrinter("Office", installed, "Kiosk A 58mm"), "Office");
    EXPECT_EQ(print::resolvePrinter("Nowhere", installed, "Kiosk A 58mm"), "Kiosk A 58mm");
    // The start of an installed name is not enough here, so "Kiosk" gives way to the default.
    EXPECT_EQ(print::resolvePrinter("Kiosk", installed, "Office"), "Office");
    EXPECT_EQ(print::resolvePrinter("office", installed, "Office"), "Office");
    EXPECT_EQ(print::resolvePrinter("Nowhere", {}, ""), "");
}

TEST(PrinterChoice, ReceiptOnlyForTheFirstOfSeveralOutboundTypes) {
    park::PrintSettings s;
    s.receiptform = "receipt.txt";
    struct {
        QString outbound;
        QString eis;
        int type;
        bool allowed;
    } cases[] = {
        {"95,96", "receipt.txt", 96, false}, {"95,96", "receipt.txt", 95, true},
        {"95,96", "receipt.txt", 91, false},  // a cancellation
        {"95", "receipt.txt", 96, true},     {"95", "receipt.txt", 91, true},
        {"95,96", "ticket.txt", 94, true},  // not the receipt template
        {"", "receipt.txt", 91, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.outbound + " " + c.eis + " " + QString::number(c.type)).toStdString());
        // Only the outbound list changes in the shared settings. With "95,96" only the leading 95
        // gets the receipt; with one type or none listed, even 91 does.
        s.b_exerxomena = c.outbound;
        EXPECT_EQ(park::receipt_allowed(s, c.eis, c.type), c.allowed);
    }
}

TEST(PrinterChoice, PictureStretchAddsHalfAnInch) {
    EXPECT_EQ(print::stretchedSize({400, 1000}, 96, 96, 96), QSize(448, 1048));
    // Each side is scaled by 300 / 96, then half the 300 dots of an inch is added: 400 becomes
    // 1250 + 150.
    EXPECT_EQ(print::stretchedSize({400, 1000}, 300, 300, 96), QSize(1250 + 150, 3125 + 150));
    // Both steps drop the fraction: 400 * 203 / 96 = 845.8 gives 845, and 203 / 2 gives 101.
    EXPECT_EQ(print::stretchedSize({400, 1000}, 203, 203, 96), QSize(845 + 101, 2114 + 101));
}

}  // namespace
