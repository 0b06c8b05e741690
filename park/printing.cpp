#include "park/printing.h"

#include "common/CLogDisk.h"
#include "common/kelvotools.h"
#include "park/Unit2.h"
#include "park/statements.h"
#include "platform/print/code39.h"
#include "platform/print/print_line.h"
#include "platform/print/printers.h"
#include "platform/print/raw_device.h"
#include "platform/print/rich_text.h"

#include <QDir>

#include <stdexcept>

namespace park {

namespace {

QString template_path(const PrintSettings& settings, const QString& name) {
    return settings.folder.isEmpty() ? name : QDir(settings.folder).filePath(name);
}

}  // namespace

bool receipt_allowed(const PrintSettings& settings, const QString& eis, int documentType) {
    if (eis != settings.receiptform || count_fields(settings.b_exerxomena, ',') < 2) return true;
    return QString::number(documentType) == field_of(settings.b_exerxomena, 1, ',');
}

bool receipt_suppressed(const PrintSettings& settings, const QString& plate, db::Executor& db) {
    if (is_blank(settings.check_documents) && is_blank(settings.check_services) &&
        is_blank(settings.check_days))
        return false;
    const Statement check = statements::print_check(plate, settings.check_documents, settings.check_services,
                                                    settings.check_days);
    return !db.query(check).empty();
}

int ticket_barcode_top(const QString& text, int fontSize) {
    return (print::text_line_count(text) + 1) * print::font_height_pixels(fontSize, display_dpi);
}

QImage ticket_picture(const QString& text, const QString& fontName, int fontSize, int pixelsPerInch,
                      const QString& plate) {
    QImage picture(400, 1000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    print::render_rich_text(text, print::printing_font(fontName, fontSize), picture, pixelsPerInch,
                            display_dpi);
    // Plate characters outside Code 39 are left out of the symbol; the ticket prints regardless.
    print::draw_code39(picture, plate, 70, ticket_barcode_top(text, fontSize), 50);
    return picture;
}

void print_receipt(const PrintSettings& settings, const PrintedDocument& doc, db::Executor& db,
                   const PrintLog& log, const QString& eis, const QString& eis1, bool ticket, bool akyr) {
    if (!receipt_allowed(settings, eis, doc.Parastatiko)) return;
    log("Print: " + eis + " - " + settings.b_printer);
    if (is_blank(eis) || is_blank(settings.b_printer)) return;
    if (receipt_suppressed(settings, doc.Pinakida, db)) return;

    QString text = read_template(template_path(settings, eis));
    text.replace("\r\n", "\n").replace('\r', '\n');
    text = fill_receipt(text, eis1, doc, settings.decimals, akyr);

    QImage picture;
    if (ticket)
        picture = ticket_picture(text, settings.font_name, settings.font_size, settings.b_pixelsperinch,
                                 doc.Pinakida);
    // The job runs on the system printers' own line, so a print system that hangs holds up only
    // this page, and only until the deadline; selection and job stay together there.
    const QString printer = settings.b_printer, font = settings.font_name;
    const int size = settings.font_size;
    print::run_in_line(
        "the system printer",
        [=](print::Deadline) {
            print::reset_printer();
            print::select_printer(print::find_printer(printer));
            if (ticket)
                print::print_bitmap(picture, 0, 0, display_dpi);
            else
                print::print_text(text, font, size);
        },
        std::chrono::steady_clock::now() + printer_wait, printer_turn);
    log("Park: Print done");
}

void lpt_print(const QStringList& lines, int port, bool dos, int reverseFeeds, bool leftMargin,
               bool condensed) {
    const int n = port & 0xFF;
    const QString device = print::parallel_port_device(n);
    if (device.isEmpty()) throw std::runtime_error("No printer port LPT" + std::to_string(n));
    const QByteArray bytes = book_bytes(lines, dos, reverseFeeds, leftMargin, condensed);
    print::run_in_line(
        device, [device, bytes](print::Deadline deadline) { print::write_device(device, bytes, deadline); },
        std::chrono::steady_clock::now() + book_wait, book_turn);
}

void print_book(const PrintSettings& settings, const PrintedDocument& doc, const PrintLog& log,
                const QString& eis, const QString& eis1) {
    if (is_blank(eis)) return;
    QStringList lines = text_lines(read_template(template_path(settings, eis)));
    for (QString& line : lines) line = fill_book(line, eis1, doc, settings.decimals);
    lpt_print(lines, settings.b_lpt, settings.b_lptdos, settings.b_lptreverse, settings.b_lptleftmargin,
              settings.b_lptcondensed);
    log("Park: Print done");
}

// ---- the kiosk form's side ----

PrintSettings Tmainpark::print_settings() const {
    PrintSettings s;
    s.folder = cur;
    s.receiptform = receiptform;
    s.b_printer = b_printer;
    s.font_name = font_name;
    s.font_size = font_size;
    s.b_pixelsperinch = b_pixelsperinch;
    s.b_lpt = b_lpt;
    s.b_lptdos = b_lptdos;
    s.b_lptreverse = b_lptreverse;
    s.b_lptleftmargin = b_lptleftmargin;
    s.b_lptcondensed = b_lptcondensed;
    s.b_exerxomena = b_exerxomena;
    s.check_documents = check_documents;
    s.check_services = check_services;
    s.check_days = check_days;
    s.decimals = PrintDecimals{dekadikan_s, dekadikan_f, dekadikan_p};
    return s;
}

void Tmainpark::print_log(const QString& line) {
    if (logdisk) logdisk->Log(line);
}

void Tmainpark::load_printed_document(int aa, const QDateTime& entryTime, const QString& analysis) {
    if (!edatabase) throw std::runtime_error("No database connection");
    PrintedDocument doc;
    // The header, all columns.
    const db::Result header = edatabase->query(statements::entry_document(QString::number(aa)));
    if (header.empty()) throw std::runtime_error("Document " + std::to_string(aa) + " not found");
    const db::Row& h = header.rows.front();
    doc.Parastatiko = int(h.toInt("Parastatiko"));
    doc.Pinakida = h.toText("Pinakida");
    doc.Seira = h.toText("Seira");
    if (!h.isNull("Ariumospar")) doc.Ariumospar = int(h.toInt("Ariumospar"));
    doc.Hmeromhnia = h.toTimestamp("Hmeromhnia");
    doc.Sxetika = h.toText("Sxetika");
    if (!h.isNull("synolo_")) doc.synolo_ = h.toDouble("synolo_");
    if (!h.isNull("synolofpa_")) doc.synolofpa_ = h.toDouble("synolofpa_");

    const db::Result line = edatabase->query(
        "select first 1 * from \"grammes\" where \"Aapar\" = ? order by \"Aa\"", {int64_t(aa)});
    if (!line.empty()) {
        const db::Row& l = line.rows.front();
        doc.PerigrafhEidoys = l.toText("PerigrafhEidoys");
        if (!l.isNull("Posothta")) doc.Posothta = l.toDouble("Posothta");
        doc.monada_ = l.toText("monada_");
        if (!l.isNull("fpa_")) doc.fpa_ = l.toDouble("fpa_");
    }

    // The title as the session's document-type list shows it.
    for (const db::Row& type : eidhpar.rows)
        if (type.toInt("Aa") == doc.Parastatiko) doc.titlosp_ = type.toText("Parastatiko");
    // A list narrowed to the exit types lacks the entry and cancellation types: those take their
    // title in the same form from the list's own statement rather than none.
    if (doc.titlosp_.isEmpty()) {
        const db::Result type =
            edatabase->query(statements::document_types(QString::number(doc.Parastatiko)));
        if (!type.empty()) doc.titlosp_ = type.rows.front().toText("Parastatiko");
    }

    doc.apohmera = entryTime;
    doc.price_analysis = analysis;
    printed_document = doc;
}

void Tmainpark::printreceipt(const QString& eis, const QString& eis1, bool printbc, bool akyr) {
    if (!edatabase) throw std::runtime_error("No database connection");
    print_receipt(
        print_settings(), printed_document, *edatabase, [this](const QString& l) { print_log(l); }, eis, eis1,
        printbc, akyr);
}

void Tmainpark::printbook(const QString& eis, const QString& eis1) {
    print_book(
        print_settings(), printed_document, [this](const QString& l) { print_log(l); }, eis, eis1);
}

}  // namespace park
