// Check-out: the sale document of a stay (header, line, stay record, totals), written whole or
// not at all, and with "Ναι" the stay closed.

#include "park/Unit2.h"

#include "common/kelvotools.h"
#include "park/document_writer.h"

namespace park {

void Tmainpark::back_to_rest(int documentId) {
    pinakida.setText(QString());
    if (cameras) camera_car_done();
    prevage = documentId;
    fill_list(Refill::AfterOwnDocument);
    messagedlg_.setVisible(false);
    blackscreen.setVisible(false);
    proionta.setVisible(false);
}

void Tmainpark::print_and_rest(int documentId, const QDateTime& entryTime, const QString& analysis,
                               Printout printout, const QString& reference) {
    if (cameras) camera_document_written(documentId);
    try {
        load_printed_document(documentId, entryTime, analysis);
        printreceipt(printout, reference);
        printbook(printout, reference);
    } catch (...) {
        back_to_rest(documentId);  // the document is kept; the page goes back to rest
        throw;
    }
    back_to_rest(documentId);
}

void Tmainpark::checkout(int tag) {
    Service item;
    if (from_subscription) {
        // A subscriber chooses nothing: the sale records the parking item, at no charge.
        const documents::Item parking = entry_item();
        item.Aa = parking.id;
        item.Kvdikos = parking.code;
        item.Perigrafh = parking.description;
        item.fpaT = parking.vat;
        item.Monada = parking.unit;
        item.monada_ = parking.unit_name;
    } else if (const Service* chosen = current_service()) {
        item = *chosen;
    }
    // A subscriber is offered no type: the first one, not a choice made earlier for another car.
    QString type = from_subscription ? first_sale_type() : chosen_sale_type();
    if (item.Lianikh + item.curprice == 0 && !is_blank(b_zerodoc)) type = b_zerodoc;

    QString plate;
    if (!accept_plate(pinakida.text(), plate)) return;
    documents::ExitDocument doc;
    doc.type = type.toInt();
    doc.customer = get_customerid_by_plate(plate);
    doc.plate = plate;
    if (const QString payment = chosen_payment(); !payment.isEmpty()) doc.payment = payment.toInt();
    if (has_users()) doc.user = current_user_id();
    doc.time = QDateTime::currentDateTime();
    doc.reference = sxetikoar;
    doc.comment = item.Perigrafh;
    doc.entry_id = sxetikopar.toInt();
    doc.close_stay = tag < 2;
    doc.item = documents::Item{item.Aa, item.Kvdikos, item.Perigrafh, item.fpaT, item.Monada, item.monada_};
    const double curprice = item.curprice, lianikh = item.Lianikh, vat = item.fpaT;
    doc.price_line = [=](const QDateTime& entry, const QDateTime& exit, double& quantity, double& price) {
        const tariff::SaleLine line = tariff::sale_line(curprice, lianikh, vat, entry, exit);
        quantity = line.posothta;
        price = line.timh;
    };
    const QString analysis = item.analysis.join('\n');
    if (keeps_analysis) doc.analysis = analysis;

    std::optional<documents::Written> written;
    try {
        written = documents::write_exit(*edatabase, doc);
    } catch (const documents::AlreadyEnded&) {
        // Another session ended this stay first: nothing is written here, and the list shows
        // the stay gone.
        back_to_rest(prevage);
        return;
    }
    if (!written) return;  // no such document type: nothing written, the panel stays open
    apohmera = written->entry_time;
    print_and_rest(written->id, apohmera, analysis, Printout::Receipt, sxetikoar);
}

}  // namespace park
