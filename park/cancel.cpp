// Cancellation: the newest sale of the plate is reversed by a cancellation document, written
// whole or not at all, and the stay that sale had closed is open again.

#include "common/kelvotools.h"
#include "park/Unit2.h"
#include "park/business_docs.h"

namespace park {

void Tmainpark::akyrwtikobClick(const web::Event&) {
    const QString plate = control("pinakida").text();
    const QString saleType = chosen_sale_type();
    const db::Result found = business::query(*edatabase, statements::last_sale(plate, saleType));
    if (found.empty()) return;  // nothing to cancel: the panel stays as it was
    const db::Row& sale = found.rows.front();
    const int64_t saleId = sale.toInt("Aa");
    const QString saleReference = perigrafhsxetikou(sale.toText("Parastatiko")) + " " + sale.toText("Seira") +
                                  "#" + QString::number(sale.toInt("Ariumospar"));
    const int customer = get_customerid_by_plate(plate);

    int64_t id = 0;
    bool written = false;
    try {
        edatabase->unitOfWork([&](db::Executor& db) {
            written = false;
            const auto number = business::draw_number(db, b_canceled);
            if (!number) return;
            id = business::next_key(db, "pvlhseis");
            const double net = sale.toDouble("synolofpa_");
            const double vat = sale.toDouble("fpa_");
            business::Header h;
            h.set("Aa", id);
            h.set("Parastatiko", b_canceled.toLongLong());
            h.set("Hmeromhnia", QDateTime::currentDateTime());
            h.set("Kvdikospelath", int64_t(customer));
            h.set("Seira", number->seira);
            h.set("Ariumospar", number->ariumos);
            h.set("Pinakida", plate);
            h.set("Sxetika", saleReference);
            if (has_users()) h.set("Xrhsths", int64_t(current_user_id()));
            h.set("synolofpa_", net);
            h.set("synolonpe_", net);
            h.set("synolo_", net + vat * net / 100);
            h.set("synoloposothtas_", sale.toDouble("Posothta"));
            for (const char* zero : {"synolikopososto", "ogkos_syn", "embado_syn", "baros_syn", "ajia_syn"})
                h.set(zero, 0.0);
            business::execute(db, statements::insert_row("pvlhseis", h.columns, h.values));

            // A sale already cancelled (here or in another session) is not cancelled again.
            const Statement mark = business::only_while_open(
                statements::mark_cancelled(static_cast<int>(saleId), static_cast<int>(id)));
            if (business::execute(db, mark) != 1) throw business::AlreadyEnded{};
            business::execute(db, statements::reopen_closed_by(static_cast<int>(saleId)));

            business::Header line;
            line.set("Aa", business::next_key(db, "grammes"));
            line.set("Aapar", id);
            for (const char* copied : {"Eidos", "Monada"}) line.set(copied, sale.value(copied));
            for (const char* copied : {"KvdikosEidoys", "PerigrafhEidoys", "monada_"})
                line.set(copied, sale.value(copied));
            for (const char* copied : {"fpa_", "Timh", "Posothta"}) line.set(copied, sale.value(copied));
            line.set("Ekptvsh", 0.0);
            business::execute(db, statements::insert_row("grammes", line.columns, line.values));
            written = true;
        });
    } catch (const business::AlreadyEnded&) {
        return;
    }
    // A failed cancellation leaves the remembered stay as the check found it, so a following
    // "Ναι" still means what the panel offered.
    if (!written) return;
    sxetikopar = QString::number(saleId);
    sxetikoar = saleReference;
    load_printed_document(static_cast<int>(id), apohmera, control("price_analysis").text());
    try {
        printreceipt(receiptform, sxetikoar, false, true);
        printbook(bookformout, sxetikoar);
    } catch (...) {
        back_to_rest(static_cast<int>(id));
        throw;
    }
    back_to_rest(static_cast<int>(id));
}

}  // namespace park
