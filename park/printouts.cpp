// The kiosk form's printouts: the document just written, read back as its printouts show it, and
// its receipt or ticket and book line with the session's print settings.

#include "park/Unit2.h"

#include "common/CLogDisk.h"

#include <stdexcept>

namespace park {

void Tmainpark::print_log(const QString& line) {
    if (logdisk) logdisk->Log(line);
}

void Tmainpark::load_printed_document(int aa, const QDateTime& entryTime, const QString& analysis) {
    if (!edatabase) throw std::runtime_error("No database connection");
    PrintedDocument doc = read_printed_document(*edatabase, aa, eidhpar);
    doc.apohmera = entryTime;
    doc.price_analysis = analysis;
    printed_document = doc;
}

void Tmainpark::printreceipt(Printout printout, const QString& eis1) {
    if (!edatabase) throw std::runtime_error("No database connection");
    print_receipt(
        printing, printer, printed_document, *edatabase, [this](const QString& l) { print_log(l); }, printout,
        eis1);
}

void Tmainpark::printbook(Printout printout, const QString& eis1) {
    print_book(
        printing, printer, printed_document, [this](const QString& l) { print_log(l); }, printout, eis1);
}

}  // namespace park
