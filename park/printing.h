#pragma once
// Printing a written document: the receipt or entry ticket on the system printer and the book
// entry on the dot-matrix printer, from templates filled with the document's values.
// Every failure (unreadable template, printer or port error, a failed suppression query)
// ends the printout with a std::runtime_error; the document itself is already stored.

#include "park/print_fill.h"
#include "platform/db/database.h"
#include "platform/print/printer.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace park {

// What a written document prints first; its book line follows (book_template).
enum class Printout {
    EntryTicket,          // ticketform, as a picture with the plate's barcode
    Receipt,              // receiptform, as text
    CancellationReceipt,  // receiptform, as text, with "#OUT" left empty
};

// The session's printing settings (park.ini and the Dekadika values of settings.ini), read once
// when the session starts.
struct PrintSettings {
    QString folder;  // where relative template names are found: the program folder
    QString receiptform, ticketform, bookformin, bookformout;
    QString b_printer;
    QString font_name = "Lucida Console";
    int font_size = 9;
    int b_pixelsperinch = 96;
    int b_lpt = 1;
    bool b_lptdos = true;
    int b_lptreverse = 1;
    bool b_lptleftmargin = false;
    bool b_lptcondensed = false;
    QString b_eiserxomena;  // the entry document type
    QString b_exerxomena;   // outbound document types
    QString b_canceled;     // the cancellation document type
    QString check_documents, check_services, check_days;
    PrintDecimals decimals;
    // Where book entries the printer did not take are kept until it takes data again; empty:
    // they are not kept.
    QString book_queue_file;
};

using PrintLog = std::function<void(const QString&)>;

// How long a page waits for its printout: a printer or book device that has not finished by
// then is a print error, so one stuck printer never holds a page (or the program's end) for long.
// A printout queued behind another waits for its turn only a while: a book line takes
// milliseconds on a working printer, a receipt job a second or two.
constexpr print::Patience receipt_patience{std::chrono::seconds(5), std::chrono::seconds(10)};
constexpr print::Patience book_patience{std::chrono::seconds(1), std::chrono::seconds(5)};

// The display resolution the ticket's barcode position and picture scaling assume.
constexpr int display_dpi = 96;

// The template of a printout, and of the book line that follows it.
QString receipt_template(const PrintSettings& settings, Printout printout);
QString book_template(const PrintSettings& settings, Printout printout);

// The receipt or entry ticket of doc, with reference as "#REL". db runs the suppression check;
// log receives the "Print: " and "Park: Print done" lines.
// heading, when given, is printed as a line of its own above the filled template.
void print_receipt(const PrintSettings& settings, print::Printer& printer, const PrintedDocument& doc,
                   db::Executor& db, const PrintLog& log, Printout printout, const QString& reference,
                   const QString& heading = QString());

// The book entry of doc on the port of the settings, after the entries kept there before it
// (book_queue_file). An entry the printer does not take is kept, and its lines logged.
void print_book(const PrintSettings& settings, print::Printer& printer, const PrintedDocument& doc,
                const PrintLog& log, Printout printout, const QString& reference);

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
void lpt_print(print::Printer& printer, const QStringList& lines, int port, bool dos, int reverseFeeds,
               bool leftMargin, bool condensed);

// The line above a sale's receipt printed again after the sale was cancelled, with the
// cancellation's series and number.
QString cancelled_heading(const QString& series, int number);

// Document aa as its printouts show it: header, first line, and the type's title as types (the
// session's document-type list) shows it, or in the same form from the database when the list
// lacks the type. The entry time and price analysis are the caller's.
PrintedDocument read_printed_document(db::Executor& db, int aa, const db::Result& types);

// What a document printed again knows of its stay, for the caller that works out its price
// analysis when the document has none kept (it was written before analyses were kept).
struct ReprintStay {
    Printout printout = Printout::Receipt;
    int item = 0;     // the service of the document's first line; 0 without one
    QDateTime entry;  // entry time of the stay; invalid when none is kept
    QDateTime exit;   // the document's own time
};
using ReprintAnalysis = std::function<QString(const ReprintStay&)>;

// Thrown by reprint_receipt when there is no document of the type and number.
struct NoSuchDocument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The receipt or ticket of the newest document of this type and number, printed again as it was
// printed after the document was written: the printout its type calls for, its own reference
// text and the entry time of its stay, with the analysis ("#ANA") kept with it, or else the one
// the caller works out. A sale cancelled since is headed by cancelled_heading. The book is a
// ledger and gets no second line. Returns the document as the printout was given it; throws
// NoSuchDocument when there is no such document, std::runtime_error when the printout fails.
PrintedDocument reprint_receipt(const PrintSettings& settings, print::Printer& printer, db::Executor& db,
                                const PrintLog& log, int type, int number, const ReprintAnalysis& analysis);
// The same with an analysis the caller already has, for a document without a kept one.
PrintedDocument reprint_receipt(const PrintSettings& settings, print::Printer& printer, db::Executor& db,
                                const PrintLog& log, int type, int number,
                                const QString& analysis = QString());

}  // namespace park
