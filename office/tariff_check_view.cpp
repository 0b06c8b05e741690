// The tariff check on the tariff view: every time-priced service of the parking group walked by
// the kiosk's own pricing, its findings listed in plain Greek where the price analysis shows.

#include "office/OfficeForm.h"

#include "office/tariff_check.h"

namespace office {

void OfficeForm::create_tariff_check_controls() {
    auto& check = add(web::Kind::Button, "b_check", "preview_view", QRect(570, 8, 360, 34));
    check.setText(QStringLiteral("Έλεγχος τιμοκαταλόγων"));
    check.setFont(web::Font{QStringLiteral("Arial"), 14, false});
}

void OfficeForm::tariffCheckClick(const web::Event&) {
    if (!signedIn()) return;
    QStringList findings;
    int checked = 0;
    for (const Service& s : services()) {
        if (s.Lianikh != 0) continue;  // a fixed price is the same for every stay
        ++checked;
        findings << check_tariff(s.Perigrafh, s.Shmeivseis, [this](double v) { return money(v); }).findings;
    }
    preview_price.setText(
        findings.isEmpty()
            ? QStringLiteral("Έλεγχος τιμοκαταλόγων: κανένα πρόβλημα (%1 υπηρεσίες).").arg(checked)
            : QStringLiteral("Έλεγχος τιμοκαταλόγων: %1 ευρήματα.").arg(findings.size()));
    preview_line.setText(
        QStringLiteral("Παραμονές από 1 λεπτό έως 31 ημέρες, από 7 ώρες εισόδου της εβδομάδας."));
    std::vector<web::GridRow> rows;
    for (const QString& text : findings) rows.push_back(web::GridRow{QString(), {text}, false});
    preview_analysis.setRows(std::move(rows));
}

}  // namespace office
