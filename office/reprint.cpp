// A document's receipt or entry ticket printed again, as the kiosk printed it after writing the
// document, for a printout lost when the program stopped right after the confirmation.

#include "office/OfficeForm.h"

#include "common/kelvotools.h"
#include "park/printing.h"

namespace office {

void OfficeForm::reprintClick(const web::Event&) {
    if (!signedIn()) return;
    const std::optional<int> type = whole_number(reprint_type.selectedKey());
    const std::optional<int> number = whole_number(reprint_number.text());
    if (!type || !number) {
        alert(QStringLiteral("Επιλέξτε παραστατικό και αριθμό."));
        return;
    }
    reprint_status.setText(QString());
    try {
        reprint_status.setText(reprint(*type, *number) ? QStringLiteral("Εκτυπώθηκε ξανά.")
                                                       : QStringLiteral("Δεν βρέθηκε το παραστατικό."));
    } catch (const std::exception& e) {
        alert(QStringLiteral("Η εκτύπωση απέτυχε: ") + QString::fromStdString(e.what()));
    }
}

bool OfficeForm::reprint(int type, int number) {
    log(QStringLiteral("office: reprint of document type %1 number %2 by user %3")
            .arg(type)
            .arg(number)
            .arg(current_user_id()));
    // A time-priced sale printed its price analysis from the entry minute to its exit; a sale
    // written before analyses were kept has it worked out again by the same pricing.
    const park::ReprintAnalysis analysis = [this](const park::ReprintStay& stay) {
        QString text;
        if (stay.printout != park::Printout::Receipt || !stay.entry.isValid()) return text;
        for (const Service& s : services())
            if (s.Aa == stay.item && s.Lianikh == 0)
                text = price(s, stay.entry, stay.exit, false).analysis.join('\n');
        return text;
    };
    try {
        park::reprint_receipt(
            session_.printing, printer_, database(), [this](const QString& line) { log(line); }, type, number,
            analysis);
    } catch (const park::NoSuchDocument&) {
        return false;
    }
    return true;
}

}  // namespace office
