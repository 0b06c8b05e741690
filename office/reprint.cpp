// A document's receipt or entry ticket printed again, as the kiosk printed it after writing the
// document, for a printout lost when the program stopped right after the confirmation.

#include "office/OfficeForm.h"

#include "common/kelvotools.h"
#include "office/office_statements.h"
#include "park/printing.h"

#include <algorithm>

namespace office {

namespace {

bool listed(const QString& list, const QString& key, int type) {
    const std::vector<int> codes = statements::codes(list, key);
    return std::find(codes.begin(), codes.end(), type) != codes.end();
}

}  // namespace

void OfficeForm::reprintClick(const web::Event&) {
    if (!signedIn()) return;
    const std::optional<int> type = whole_number(control("reprint_type").selectedKey());
    const std::optional<int> number = whole_number(control("reprint_number").text());
    if (!type || !number) {
        alert(QStringLiteral("Επιλέξτε παραστατικό και αριθμό."));
        return;
    }
    auto& status = control("reprint_status");
    status.setText(QString());
    try {
        status.setText(reprint(*type, *number) ? QStringLiteral("Εκτυπώθηκε ξανά.")
                                               : QStringLiteral("Δεν βρέθηκε το παραστατικό."));
    } catch (const std::exception& e) {
        alert(QStringLiteral("Η εκτύπωση απέτυχε: ") + QString::fromStdString(e.what()));
    }
}

bool OfficeForm::reprint(int type, int number) {
    park::Tmainpark& k = *kiosk_;
    const db::Result found = k.edatabase->query(statements::document_by_number(type, number));
    if (found.empty()) return false;
    const db::Row& row = found.rows.front();
    const int aa = static_cast<int>(row.toInt("Aa"));

    // What the kiosk handed to its printout for each kind of document.
    const bool entry = listed(k.b_eiserxomena, QStringLiteral("inbound"), type);
    const bool cancellation = listed(k.b_canceled, QStringLiteral("canceled"), type);
    QDateTime entryTime;
    QString analysis;
    if (cancellation) {
        const db::Result sale = k.edatabase->query(statements::cancelled_sale_entry(aa));
        if (!sale.empty()) entryTime = sale.rows.front().toTimestamp("Enarjh");
    } else if (!entry) {
        entryTime = row.toTimestamp("Enarjh");
    }
    k.load_printed_document(aa, entryTime, QString());
    park::PrintedDocument& doc = k.printed_document;
    if (entry) doc.apohmera = doc.Hmeromhnia;
    // The price analysis of a time-priced sale, from the entry minute to the exit.
    if (!entry && !cancellation && entryTime.isValid()) {
        for (const Service& s : services())
            if (s.Aa == row.toInt("Eidos") && s.Lianikh == 0)
                analysis = price(s, entryTime, doc.Hmeromhnia, false).analysis.join('\n');
        doc.price_analysis = analysis;
    }
    const QString reference = entry ? QString() : doc.Sxetika;
    log(QStringLiteral("office: reprint of %1 %2#%3 (document %4) by user %5")
            .arg(doc.titlosp_, doc.Seira)
            .arg(number)
            .arg(aa)
            .arg(k.current_user_id()));
    // The one place the office prints: the kiosk's receipt and ticket printout.
    k.printreceipt(entry          ? park::Printout::EntryTicket
                   : cancellation ? park::Printout::CancellationReceipt
                                  : park::Printout::Receipt,
                   reference);
    return true;
}

}  // namespace office
