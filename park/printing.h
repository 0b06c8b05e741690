#pragma once
// Printing a written document: the receipt or entry ticket on the system printer and the book
// entry on the dot-matrix printer, from templates filled with the document's values.
// Every failure (unreadable template, printer or port error, a failed suppression query)
// ends the printout with a std::runtime_error; the document itself is already stored.

#include "park/print_fill.h"
#include "platform/db/database.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace park {

// The session's printing settings (park.ini and the Dekadika values of settings.ini).
struct PrintSettings {
    QString folder;  // where relative template names are found: the program folder
    QString receiptform;
    QString b_printer;
    QString font_name = "Lucida Console";
    int font_size = 9;
    int b_pixelsperinch = 96;
    int b_lpt = 1;
    bool b_lptdos = true;
    int b_lptreverse = 1;
    bool b_lptleftmargin = false;
    bool b_lptcondensed = false;
    QString b_exerxomena;  // outbound document types
    QString check_documents, check_services, check_days;
    PrintDecimals decimals;
};

using PrintLog = std::function<void(const QString&)>;

// How long a page waits for its printout: a printer or book device that has not finished by
// then is a print error, so one stuck printer never holds a page (or the program's end) for long.
// A printout queued behind another waits for its turn only a while: a book line takes
// milliseconds on a working printer, a receipt job a second or two.
constexpr std::chrono::seconds printer_wait{10};
constexpr std::chrono::seconds printer_turn{5};
constexpr std::chrono::seconds book_wait{5};
constexpr std::chrono::seconds book_turn{1};

// The display resolution the ticket's barcode position and picture scaling assume.
constexpr int display_dpi = 96;

// The receipt (ticket false) or the entry ticket (ticket true) for doc. db runs the
// suppression check; log receives the "Print: " and "Park: Print done" lines.
void print_receipt(const PrintSettings& settings, const PrintedDocument& doc, db::Executor& db,
                   const PrintLog& log, const QString& eis, const QString& eis1, bool ticket, bool akyr);

// The book entry for doc on the port of the settings.
void print_book(const PrintSettings& settings, const PrintedDocument& doc, const PrintLog& log,
                const QString& eis, const QString& eis1);

// Whether a receipt of this document type is printed at all: with two or more outbound types,
// only for the first of them.
bool receipt_allowed(const PrintSettings& settings, const QString& eis, int documentType);

// The suppression check: true when an earlier document of the plate matches the settings.
bool receipt_suppressed(const PrintSettings& settings, const QString& plate, db::Executor& db);

// The ticket picture: 400 x 1000 white pixels, the filled text laid out at pixelsPerInch and the
// plate's Code 39 symbol at x = 70, (lines + 1) font heights from the top.
QImage ticket_picture(const QString& text, const QString& fontName, int fontSize, int pixelsPerInch,
                      const QString& plate);
int ticket_barcode_top(const QString& text, int fontSize);

// Raw output of book lines to "LPT" + port (only the low 8 bits of the number count).
void lpt_print(const QStringList& lines, int port, bool dos, int reverseFeeds, bool leftMargin,
               bool condensed);

}  // namespace park
