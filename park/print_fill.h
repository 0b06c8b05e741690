#pragma once
// Filling the print templates: the values of a written document as its printouts show them,
// the placeholder replacement of the receipt/ticket and of the book, and reading a template file.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace park {

// One document as printed: its header (`pvlhseis`), its line (`grammes`) and the session values
// that go with it. A value the database holds as null is left empty (nullopt / invalid / "").
struct PrintedDocument {
    int Parastatiko = 0;            // document type
    QString Pinakida;               // plate
    QString titlosp_;               // the document type's title
    QString Seira;                  // series
    std::optional<int> Ariumospar;  // number
    QDateTime Hmeromhnia;           // document date and time
    QDateTime apohmera;             // entry time of the stay
    QString PerigrafhEidoys;        // item description
    std::optional<double> Posothta;
    QString monada_;                   // unit name
    std::optional<double> synolo_;     // total
    std::optional<double> synolofpa_;  // net amount
    std::optional<double> fpa_;        // VAT rate of the line
    QString Sxetika;                   // position, or the reference of the related document
    QString price_analysis;            // lines joined by line breaks
};

// Decimals of amounts, VAT rate and quantity (Dekadika_s, Dekadika_f, Dekadika_p).
struct PrintDecimals {
    int amounts = 2;
    int vat = 0;
    int quantity = 0;
};

// The regional short date, a blank and the regional long time; the date alone at exactly
// midnight; empty for an invalid date.
QString date_time_text(const QDateTime& when);

// The receipt and ticket replacements, in their order; "#OUT" stays empty for a cancellation.
QString fill_receipt(QString text, const QString& reference, const PrintedDocument& doc,
                     const PrintDecimals& decimals, bool cancellation);
// The book replacements, in their order: "#OUT" always dated, "#DUR" without its unit, no
// "#POS" and "#ANA".
QString fill_book(QString text, const QString& reference, const PrintedDocument& doc,
                  const PrintDecimals& decimals);

// The byte stream of a book entry for the dot-matrix printer: reverseFeeds times ESC "j" 150,
// then ESC "X" 150 when leftMargin, ESC SI when condensed, then each line in Windows-1253
// ("?" for what it cannot hold), turned into code page 737 when dos, followed by CR LF.
QByteArray book_bytes(const QStringList& lines, bool dos, int reverseFeeds, bool leftMargin, bool condensed);

// The lines of a text as a line list reads them: CR LF, LF or CR end a line; a final line
// break opens no further line.
QStringList text_lines(const QString& text);

// A template file's text: a byte-order mark selects UTF-8 or UTF-16, none means Windows-1253;
// a rich-text file gives its plain text. Throws std::runtime_error when the file cannot be read.
QString read_template(const QString& path);
// The same for bytes already read.
QString decode_template(const QByteArray& bytes);

}  // namespace park
