/*
 * Prints receipts and entry tickets on the system printer, and book entries as raw bytes on a
 * parallel port. Settings and the kind of printout choose the template, which is read, filled with
 * the document's values and sent. With a queue file set, book entries pass through a shared queue
 * that keeps what the printer did not take. A reprint loads the document from the database, adds
 * its entry time and price analysis, and then takes the same path as a first receipt, without a
 * book entry. Printouts that are switched off or suppressed return quietly, while failures are
 * thrown to the caller.
 */
#include "park/printing.h"

#include "common/kelvotools.h"
#include "park/book_queue.h"
#include "park/kept_analysis.h"
#include "park/statements.h"
#include "platform/print/code39.h"
#include "platform/print/printers.h"
#include "platform/print/raw_device.h"
#include "platform/print/rich_text.h"

#include <QDir>

#include <stdexcept>

namespace park {

namespace {

// An absolute template name is used as it is, even with a folder set; without a folder, a relative
// name depends on the working directory.
QString template_path(const PrintSettings& settings, const QString& name) {
    return settings.folder.isEmpty() ? name : QDir(settings.folder).filePath(name);
}

// What the kiosk printed after writing a document of this type.
Printout printout_of_type(const PrintSettings& settings, int type) {
    // The entry type is tested first and wins if both settings name the same type. Setting text
    // that is not a whole number converts to 0, so it matches only type 0.
    if (type == settings.b_eiserxomena.toInt()) return Printout::EntryTicket;
    if (type == settings.b_canceled.toInt()) return Printout::CancellationReceipt;
    return Printout::Receipt;
}

}  // namespace

// A cancellation shares the sale's template; print_receipt makes the difference when filling it.
QString receipt_template(const PrintSettings& settings, Printout printout) {
    return printout == Printout::EntryTicket ? settings.ticketform : settings.receiptform;
}

QString book_template(const PrintSettings& settings, Printout printout) {
    return printout == Printout::EntryTicket ? settings.bookformin : settings.bookformout;
}

bool receipt_allowed(const PrintSettings& settings, const QString& eis, int documentType) {
    // The limit hangs on the template name, not on the kind of printout. It therefore covers
    // cancellations too, and entry tickets when both settings name the same template. With
    // outbound types "3,5", a receipt of type 3 prints and one of type 5 does not.
    if (eis != settings.receiptform || count_fields(settings.b_exerxomena, ',') < 2) return true;
    return QString::number(documentType) == field_of(settings.b_exerxomena, 1, ',');
}

bool receipt_suppressed(const PrintSettings& settings, const QString& plate, db::Executor& db) {
    // With all three settings blank there is no check and no query; one filled setting is enough
    // to run it.
    if (is_blank(settings.check_documents) && is_blank(settings.check_services) &&
        is_blank(settings.check_days))
        return false;
    const Statement check = statements::print_check(plate, settings.check_documents, settings.check_services,
                                                    settings.check_days);
    // A single matching row is enough to hold the receipt back.
    return !db.query(check).empty();
}

int ticket_barcode_top(const QString& text, int fontSize) {
    // The extra line leaves a gap under the text: 10 lines at a font height of 12 pixels put the
    // barcode at 11 * 12 = 132. The height is taken at display_dpi, whatever pixelsPerInch the
    // text is laid out with.
    return (print::textLineCount(text) + 1) * print::fontHeightPixels(fontSize, display_dpi);
}

QImage ticket_picture(const QString& text, const QString& fontName, int fontSize, int pixelsPerInch,
                      const QString& plate) {
    // A new QImage holds undefined pixels, so it must be filled white before anything is drawn.
    // The size is fixed and does not grow with the text.
    QImage picture(400, 1000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    print::render_rich_text(text, print::printingFont(fontName, fontSize), picture, pixelsPerInch,
                            display_dpi);
    // Plate characters outside Code 39 are left out of the symbol; the ticket prints regardless.
    print::drawCode39(picture, plate, 70, ticket_barcode_top(text, fontSize), 50);
    return picture;
}

void print_receipt(const PrintSettings& settings, print::Printer& printer, const PrintedDocument& doc,
                   db::Executor& db, const PrintLog& log, Printout printout, const QString& reference,
                   const QString& heading) {
    const QString eis = receipt_template(settings, printout);
    if (!receipt_allowed(settings, eis, doc.Parastatiko)) return;
    // Logged before the checks below, so a "Print: " line without a following "Park: Print done"
    // means the printout was skipped or failed.
    log("Print: " + eis + " - " + settings.b_printer);
    if (is_blank(eis) || is_blank(settings.b_printer)) return;
    // Asked only once a template and a printer are known, so a printout that is switched off costs
    // no query.
    if (receipt_suppressed(settings, doc.Pinakida, db)) return;

    QString text = read_template(template_path(settings, eis));
    // Rich text layout and line counting then meet only line feeds, the one break a filled-in
    // analysis can bring.
    text.replace("\r\n", "\n").replace('\r', '\n');
    text = fill_receipt(text, reference, doc, settings.decimals, printout == Printout::CancellationReceipt);
    // Added after filling, so nothing in the heading is taken for a placeholder.
    if (!heading.isEmpty()) text = heading + '\n' + text;

    if (printout == Printout::EntryTicket) {
        // Built from the final text, because the number of its lines decides where the barcode
        // goes.
        const QImage picture = ticket_picture(text, settings.font_name, settings.font_size,
                                              settings.b_pixelsperinch, doc.Pinakida);
        printer.printPicture(settings.b_printer, print::PictureJob{picture, QPoint(0, 0), display_dpi},
                             receipt_patience);
    } else {
        printer.printText(settings.b_printer, print::TextJob{text, settings.font_name, settings.font_size},
                          receipt_patience);
    }
    // Reached only when the printer call did not throw.
    log("Park: Print done");
}

void lpt_print(print::Printer& printer, const QStringList& lines, int port, bool dos, int reverseFeeds,
               bool leftMargin, bool condensed) {
    // Only the low byte counts: 257 becomes 1 and -1 becomes 255.
    const int n = port & 0xFF;
    const QString device = print::parallelPortDevice(n);
    // An empty device name means there is no such port, so this stops before anything is encoded
    // or written.
    if (device.isEmpty()) throw std::runtime_error("No printer port LPT" + std::to_string(n));
    printer.writeRaw(device, book_bytes(lines, dos, reverseFeeds, leftMargin, condensed), book_patience);
}

void print_book(const PrintSettings& settings, print::Printer& printer, const PrintedDocument& doc,
                const PrintLog& log, Printout printout, const QString& reference) {
    const QString eis = book_template(settings, printout);
    // A blank template name turns the book entry off, without a log line.
    if (is_blank(eis)) return;
    // Split before filling, so the number of book lines depends on the template alone.
    QStringList lines = text_lines(read_template(template_path(settings, eis)));
    for (QString& line : lines) line = fill_book(line, reference, doc, settings.decimals);
    // Without a queue file the entry goes straight to the port, and a failure here leaves nothing
    // kept.
    if (settings.book_queue_file.isEmpty()) {
        lpt_print(printer, lines, settings.b_lpt, settings.b_lptdos, settings.b_lptreverse,
                  settings.b_lptleftmargin, settings.b_lptcondensed);
        log("Park: Print done");
        return;
    }
    // The port is worked out as in lpt_print, because the queue needs the device name as well as
    // the bytes.
    const int n = settings.b_lpt & 0xFF;
    const QString device = print::parallelPortDevice(n);
    if (device.isEmpty()) throw std::runtime_error("No printer port LPT" + std::to_string(n));
    // Encoded before queueing, so the entry handed to the queue already carries its code page and
    // printer codes.
    const QByteArray bytes = book_bytes(lines, settings.b_lptdos, settings.b_lptreverse,
                                        settings.b_lptleftmargin, settings.b_lptcondensed);
    try {
        // The queue's count includes this entry, so one is taken off: a result of 3 means two
        // earlier entries were printed as well.
        const int earlier =
            BookQueue::shared(settings.book_queue_file)
                ->print(
                    bytes, [&](const QByteArray& entry) { printer.writeRaw(device, entry, book_patience); },
                    book_patience.turn, device) -
            1;
        if (earlier > 0) log(QStringLiteral("Park: %1 kept book entries printed").arg(earlier));
    } catch (const std::exception&) {
        // The book is the car park's paper record: the log names every line that waits.
        for (const QString& line : lines) log("Park: book line kept for printing: " + line);
        // Thrown on so that the caller learns the entry is not on paper yet.
        throw;
    }
    log("Park: Print done");
}

QString cancelled_heading(const QString& series, int number) {
    // Series A and number 12 give "(A#12)" between the stars.
    return QStringLiteral("*** ΑΚΥΡΩΜΕΝΟ (%1#%2) ***").arg(series).arg(number);
}

PrintedDocument read_printed_document(db::Executor& db, int aa, const db::Result& types) {
    PrintedDocument doc;
    // The header, all columns.
    const db::Result header = db.query(statements::entry_document(QString::number(aa)));
    if (header.empty()) throw std::runtime_error("Document " + std::to_string(aa) + " not found");
    const db::Row& h = header.rows.front();
    doc.Parastatiko = int(h.toInt("Parastatiko"));
    doc.Pinakida = h.toText("Pinakida");
    doc.Seira = h.toText("Seira");
    // Null is tested first so that a missing number stays empty on paper instead of printing as 0;
    // the amounts, quantity and VAT rate below follow the same rule.
    if (!h.isNull("Ariumospar")) doc.Ariumospar = int(h.toInt("Ariumospar"));
    doc.Hmeromhnia = h.toTimestamp("Hmeromhnia");
    doc.Sxetika = h.toText("Sxetika");
    if (!h.isNull("synolo_")) doc.synolo_ = h.toDouble("synolo_");
    if (!h.isNull("synolofpa_")) doc.synolofpa_ = h.toDouble("synolofpa_");

    const db::Result line = db.query(statements::document_line(aa));
    // A document without a line is still printable: its description, quantity, unit and VAT rate
    // stay empty, while the totals come from the header.
    if (!line.empty()) {
        const db::Row& l = line.rows.front();
        doc.PerigrafhEidoys = l.toText("PerigrafhEidoys");
        if (!l.isNull("Posothta")) doc.Posothta = l.toDouble("Posothta");
        doc.monada_ = l.toText("monada_");
        if (!l.isNull("fpa_")) doc.fpa_ = l.toDouble("fpa_");
    }

    // The title as the session's document-type list shows it.
    for (const db::Row& type : types.rows)
        if (type.toInt("Aa") == doc.Parastatiko) doc.titlosp_ = type.toText("Parastatiko");
    // A list narrowed to the exit types lacks the entry and cancellation types: those take their
    // title in the same form from the list's own statement rather than none.
    if (doc.titlosp_.isEmpty()) {
        // This also serves callers that pass an empty list, as reprint_receipt does. If the type
        // is not found here either, the title stays empty.
        const db::Result type = db.query(statements::document_types(QString::number(doc.Parastatiko)));
        if (!type.empty()) doc.titlosp_ = type.rows.front().toText("Parastatiko");
    }
    return doc;
}

PrintedDocument reprint_receipt(const PrintSettings& settings, print::Printer& printer, db::Executor& db,
                                const PrintLog& log, int type, int number, const ReprintAnalysis& analysis) {
    const db::Result found = db.query(statements::document_by_number(type, number));
    if (found.empty())
        throw NoSuchDocument("No document of type " + std::to_string(type) + " with number " +
                             std::to_string(number));
    const int aa = int(found.rows.front().toInt("Aa"));
    // The empty list makes the title come from the database, since a reprint is given no session
    // list.
    PrintedDocument doc = read_printed_document(db, aa, db::Result());
    const Printout printout = printout_of_type(settings, type);
    // The entry ticket's stay begins with it; a sale's stay record holds its entry time, and a
    // cancellation's is that of the sale it cancelled.
    if (printout == Printout::EntryTicket) {
        doc.apohmera = doc.Hmeromhnia;
    } else {
        const db::Result stay =
            db.query(printout == Printout::Receipt ? statements::stay_entry_of_sale(aa)
                                                   : statements::stay_entry_of_cancellation(aa));
        // Without a stay record the entry time stays invalid, which prints "#INB" as empty text.
        if (!stay.empty()) doc.apohmera = stay.rows.front().toTimestamp("Enarjh");
    }
    // The analysis the document printed when it is kept; the caller works it out otherwise.
    if (const std::optional<QString> kept = kept_analysis::read(db, aa)) {
        // A kept analysis wins over the caller's, even when the kept text is empty.
        doc.price_analysis = *kept;
    } else if (analysis) {
        ReprintStay stay{printout, 0, doc.apohmera, doc.Hmeromhnia};
        // The line is read again because PrintedDocument does not carry the service number. A
        // missing line or a null service leaves the item at 0.
        const db::Result line = db.query(statements::document_line(aa));
        if (!line.empty() && !line.rows.front().isNull("Eidos"))
            stay.item = int(line.rows.front().toInt("Eidos"));
        // With nothing kept and no function given, this is not reached and "#ANA" prints empty.
        doc.price_analysis = analysis(stay);
    }
    // Only the sale and the cancellation carry a reference; the entry ticket's "#REL" is empty.
    const QString reference = printout == Printout::EntryTicket ? QString() : doc.Sxetika;
    // A sale's own related document is the cancellation that reversed it: its receipt says so.
    QString heading;
    if (printout == Printout::Receipt) {
        // The header is read again for the related document's key, which PrintedDocument does not
        // hold.
        const db::Result header = db.query(statements::entry_document(QString::number(aa)));
        if (!header.empty() && !header.rows.front().isNull("Sxetiko")) {
            const db::Result cancellation =
                db.query(statements::entry_document(QString::number(header.rows.front().toInt("Sxetiko"))));
            // The related document must be of the cancellation type; a link to any other type adds
            // no heading.
            if (!cancellation.empty() &&
                cancellation.rows.front().toInt("Parastatiko") == settings.b_canceled.toInt())
                heading = cancelled_heading(cancellation.rows.front().toText("Seira"),
                                            int(cancellation.rows.front().toInt("Ariumospar")));
        }
    }
    // The usual checks apply to a reprint too, so the receipt may be held back; the document is
    // returned all the same.
    print_receipt(settings, printer, doc, db, log, printout, reference, heading);
    return doc;
}

PrintedDocument reprint_receipt(const PrintSettings& settings, print::Printer& printer, db::Executor& db,
                                const PrintLog& log, int type, int number, const QString& analysis) {
    // Capturing by reference works because the function is called only while this call runs. The
    // text is used only when no analysis is kept, and by default it is empty.
    return reprint_receipt(settings, printer, db, log, type, number,
                           ReprintAnalysis([&analysis](const ReprintStay&) { return analysis; }));
}

}  // namespace park
