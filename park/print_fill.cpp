/*
 * Turns a document's values into printout text, and book text into the bytes a dot-matrix printer
 * takes. Template bytes are decoded first, then placeholders are replaced one after another by
 * values cleaned of control characters. A receipt is filled as one text, while a book template is
 * split by text_lines, filled line by line and encoded by book_bytes. Values are cleaned before
 * the printer codes are added, so a value cannot bring such codes of its own.
 */
#include "park/print_fill.h"

#include "common/kelvotools.h"
#include "platform/print/rtf_text.h"

#include <QFile>
#include <QStringDecoder>

#include <stdexcept>
#include <utility>
#include <vector>

namespace park {

namespace {

using Replacements = std::vector<std::pair<const char*, QString>>;

// A null value prints as nothing, while a stored zero is still formatted as a number.
QString number_text(const std::optional<double>& value, int decimals) {
    return value ? format_number(0, decimals, false, *value) : QString();
}

// A value never brings printer commands or line breaks of its own into a printout (the book
// printer obeys ESC sequences and form feeds); the price analysis alone keeps its lines.
QString printable(QString value, bool keepLines) {
    // With keepLines, "A\r\nB" becomes "A\nB", since only the line feed is spared; without it the
    // same value becomes "AB".
    value.removeIf([keepLines](QChar c) {
        if (keepLines && c == u'\n') return false;
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
    return value;
}

// Each replacement works on the text the previous ones left, so order matters.
QString apply(QString text, const Replacements& replacements) {
    // For example, a reference containing "#NUM" gets the number filled in, because "#REL" is
    // replaced before "#NUM"; a "#REL" brought in by a later value stays as it is. Names match by
    // case, so "#rel" in a template is left alone.
    for (const auto& [name, value] : replacements)
        text.replace(QLatin1String(name), printable(value, qstrcmp(name, "#ANA") == 0), Qt::CaseSensitive);
    return text;
}

}  // namespace

QString date_time_text(const QDateTime& when) {
    if (!when.isValid()) return {};
    const RegionalSettings regional = regional_settings();
    QString text = format_date_time(when, regional.shortDateFormat);
    // The comparison covers the whole time of day, so one second past midnight already prints with
    // its time.
    if (when.time() != QTime(0, 0)) text += ' ' + format_date_time(when, regional.longTimeFormat);
    return text;
}

QString fill_receipt(QString text, const QString& reference, const PrintedDocument& doc,
                     const PrintDecimals& decimals, bool cancellation) {
    QString duration = number_text(doc.Posothta, decimals.quantity);
    // The unit is added only to a known quantity, so a null one leaves "#DUR" empty instead of
    // showing a lone unit.
    if (doc.Posothta) duration += ' ' + doc.monada_;
    // "#ANA" comes last, so placeholder names inside the analysis text are printed as they stand.
    return apply(std::move(text), {{"#REL", reference},
                                   {"#PLA", doc.Pinakida},
                                   {"#DOC", doc.titlosp_},
                                   {"#ORD", doc.Seira},
                                   {"#NUM", doc.Ariumospar ? QString::number(*doc.Ariumospar) : QString()},
                                   {"#OUT", cancellation ? QString() : date_time_text(doc.Hmeromhnia)},
                                   {"#INB", date_time_text(doc.apohmera)},
                                   {"#DES", doc.PerigrafhEidoys},
                                   {"#DUR", duration},
                                   {"#TOT", number_text(doc.synolo_, decimals.amounts)},
                                   {"#PRI", number_text(doc.synolofpa_, decimals.amounts)},
                                   {"#VAT", number_text(doc.fpa_, decimals.vat)},
                                   {"#POS", doc.Sxetika},
                                   {"#ANA", doc.price_analysis}});
}

QString fill_book(QString text, const QString& reference, const PrintedDocument& doc,
                  const PrintDecimals& decimals) {
    // Every value here loses its line breaks, so a template line filled on its own stays one book
    // line.
    return apply(std::move(text), {{"#REL", reference},
                                   {"#PLA", doc.Pinakida},
                                   {"#ORD", doc.Seira},
                                   {"#DOC", doc.titlosp_},
                                   {"#NUM", doc.Ariumospar ? QString::number(*doc.Ariumospar) : QString()},
                                   {"#OUT", date_time_text(doc.Hmeromhnia)},
                                   {"#INB", date_time_text(doc.apohmera)},
                                   {"#DES", doc.PerigrafhEidoys},
                                   {"#DUR", number_text(doc.Posothta, decimals.quantity)},
                                   {"#TOT", number_text(doc.synolo_, decimals.amounts)},
                                   {"#PRI", number_text(doc.synolofpa_, decimals.amounts)},
                                   {"#VAT", number_text(doc.fpa_, decimals.vat)}});
}

QByteArray book_bytes(const QStringList& lines, bool dos, int reverseFeeds, bool leftMargin, bool condensed) {
    QByteArray out;
    // Zero or a negative count sends no reverse feed. The setup codes go out once, ahead of all
    // lines, even when there are no lines.
    for (int i = 0; i < reverseFeeds; ++i) out += "\x1B\x6A\x96";
    if (leftMargin) out += "\x1B\x58\x96";
    if (condensed) out += "\x1B\x0F";
    for (const QString& line : lines) {
        // The DOS conversion takes Windows-1253 bytes, not Unicode, so this step must come first.
        QByteArray bytes = to_windows_1253(line);
        if (dos) bytes = to_dos_greek(bytes);
        out += bytes;
        out += "\r\n";
    }
    return out;
}

QStringList text_lines(const QString& text) {
    QString t = text;
    // CR LF has to be folded before a lone CR, or "a\r\nb" would give three lines instead of two.
    t.replace("\r\n", "\n").replace('\r', '\n');
    // One final break is dropped, so "a\n\n" still gives "a" and an empty line.
    if (t.endsWith('\n')) t.chop(1);
    // Only a text that was empty from the start has no lines; a single line break gives one empty
    // line.
    if (t.isEmpty() && text.isEmpty()) return {};
    return t.split('\n');
}

QString decode_template(const QByteArray& bytes) {
    QString text;
    bool marked = true;
    // The byte-order mark is cut off before decoding, so it does not end up as a character of the
    // printout.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    else
        marked = false;

    if (!marked) {
        // Without a mark, rich text is recognised from the raw bytes; other content is taken as
        // Windows-1253, even if it was saved as UTF-8.
        if (print::isRtf(bytes)) return print::rtfToText(bytes, 1253);
        return from_windows_1253(bytes);
    }
    // A rich-text file saved with a byte-order mark: its characters are already decoded.
    if (text.startsWith("{\\rtf")) return print::rtfToText(text.toUtf8(), 65001);
    return text;
}

QString read_template(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read the print template " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return decode_template(file.readAll());
}

}  // namespace park
