// Cancellation: the newest sale of the plate, as it stood when the panel opened, is reversed by a
// cancellation document, written whole or not at all, and the stay that sale had closed is open
// again unless the plate is in once more.

#include "park/Unit2.h"

#include "common/kelvotools.h"
#include "park/document_writer.h"
#include "park/kept_analysis.h"
#include "park/statements.h"

namespace park {

void Tmainpark::akyrwtikobClick(const web::Event&) {
    QString plate;
    if (!accept_plate(pinakida.text(), plate)) return;
    const QString saleType = chosen_sale_type();
    const db::Result found = edatabase->query(statements::last_sale(plate, saleType));
    if (found.empty()) return;  // nothing to cancel: the panel stays as it was
    const db::Row& sale = found.rows.front();
    const int saleId = static_cast<int>(sale.toInt("Aa"));
    // A sale written after the panel opened is not the one the attendant was shown: the panel
    // is out of date, and nothing is cancelled.
    if (saleId > cancel_horizon) return;
    const QString saleReference = perigrafhsxetikou(sale.toText("Parastatiko")) + " " + sale.toText("Seira") +
                                  "#" + QString::number(sale.toInt("Ariumospar"));

    documents::CancelDocument doc;
    doc.type = b_canceled.toInt();
    doc.customer = get_customerid_by_plate(plate);
    doc.plate = plate;
    if (has_users()) doc.user = current_user_id();
    doc.time = QDateTime::currentDateTime();
    doc.reference = saleReference;
    doc.sale_id = saleId;
    doc.sale_type = saleType.toInt();
    doc.inbound = b_eiserxomena.toInt();
    doc.sale_net = sale.toDouble("synolofpa_");
    doc.item = documents::Item{static_cast<int>(sale.toInt("Eidos")),  sale.toText("KvdikosEidoys"),
                               sale.toText("PerigrafhEidoys"),         sale.toDouble("fpa_"),
                               static_cast<int>(sale.toInt("Monada")), sale.toText("monada_")};
    doc.quantity = sale.toDouble("Posothta");
    doc.price = sale.toDouble("Timh");
    // The receipt tells of the cancelled sale: its own stay's entry and the analysis it printed,
    // or nothing where they are not known, never what this page showed for another car.
    QDateTime saleEntry;
    if (const db::Result stay = edatabase->query(statements::stay_entry_of_sale(saleId)); !stay.empty())
        saleEntry = stay.rows.front().toTimestamp("Enarjh");
    QString saleAnalysis;
    if (keeps_analysis) {
        saleAnalysis = kept_analysis::read(*edatabase, saleId).value_or(QString());
        doc.analysis = saleAnalysis;
    }

    std::optional<documents::Written> written;
    try {
        written = documents::write_cancellation(*edatabase, doc);
    } catch (const documents::AlreadyEnded&) {
        // The sale already has its cancellation, is no longer the plate's newest, or its stay
        // cannot open again beside the plate's open one: nothing is cancelled.
        return;
    }
    // A failed cancellation leaves the remembered stay as the check found it, so a following
    // "Ναι" still means what the panel offered.
    if (!written) return;
    sxetikopar = QString::number(saleId);
    sxetikoar = saleReference;
    print_and_rest(written->id, saleEntry, saleAnalysis, Printout::CancellationReceipt, sxetikoar);
}

}  // namespace park
