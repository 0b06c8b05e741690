// Check-out: the sale document of a stay (header, line, stay record, totals), written whole or
// not at all, and with "Ναι" the stay closed.

#include "common/kelvotools.h"
#include "park/Unit2.h"
#include "park/business_docs.h"

namespace park {

void Tmainpark::back_to_rest(int documentId) {
    control("pinakida").setText(QString());
    prevage = documentId;
    fill_list();
    control("messagedlg_").setVisible(false);
    control("blackscreen").setVisible(false);
    control("proionta").setVisible(false);
}

void Tmainpark::checkout(int tag) {
    Service item;
    if (from_subscription) {
        // A subscriber chooses nothing: the sale records the parking item, at no charge.
        item.Aa = b_proion;
        item.Kvdikos = b_kvdikos;
        item.Perigrafh = b_perigrafh;
        item.fpaT = b_fpa;
        item.Monada = b_monada;
        item.monada_ = b_monada_;
    } else if (const Service* chosen = current_service()) {
        item = *chosen;
    }
    QString type = chosen_sale_type();
    if (item.Lianikh + item.curprice == 0 && !is_blank(b_zerodoc)) type = b_zerodoc;

    const QString plate = control("pinakida").text();
    const int customer = get_customerid_by_plate(plate);
    const bool closeStay = tag < 2;
    int64_t id = 0;
    bool written = false;
    try {
        edatabase->unitOfWork([&](db::Executor& db) {
            written = false;
            const db::Result entry = business::query(db, statements::entry_document(sxetikopar));
            if (entry.empty() || !entry.rows.front().isNull("Sxetiko")) throw business::AlreadyEnded{};
            const QDateTime entryTime = entry.rows.front().toTimestamp("Hmeromhnia");
            const auto number = business::draw_number(db, type);
            if (!number) return;
            const QDateTime exitTime = QDateTime::currentDateTime();
            const tariff::SaleLine priced =
                tariff::sale_line(item.curprice, item.Lianikh, item.fpaT, entryTime, exitTime);

            id = business::next_key(db, "pvlhseis");
            business::Header h;
            h.set("Aa", id);
            h.set("Parastatiko", type.toLongLong());
            h.set("Hmeromhnia", exitTime);
            h.set("Kvdikospelath", int64_t(customer));
            h.set("Seira", number->seira);
            h.set("Ariumospar", number->ariumos);
            h.set("Pinakida", plate);
            h.set("Sxetika", sxetikoar);
            h.set("Sxolio", item.Perigrafh);
            h.set("Plhrvmh", chosen_payment().toLongLong());
            if (has_users()) h.set("Xrhsths", int64_t(current_user_id()));
            h.set("synolofpa_", priced.net);
            h.set("synolonpe_", priced.net);
            h.set("synolo_", priced.gross);
            h.set("synoloposothtas_", priced.posothta);
            for (const char* zero : {"synolikopososto", "ogkos_syn", "embado_syn", "baros_syn", "ajia_syn"})
                h.set(zero, 0.0);
            business::execute(db, statements::insert_row("pvlhseis", h.columns, h.values));

            if (closeStay) {
                const Statement close = business::only_while_open(
                    statements::close_stay(sxetikopar, item.Perigrafh, static_cast<int>(id)));
                if (business::execute(db, close) != 1) throw business::AlreadyEnded{};
            }

            const int64_t lineId = business::next_key(db, "grammes");
            business::Header line;
            line.set("Aa", lineId);
            line.set("Aapar", id);
            line.set("Eidos", int64_t(item.Aa));
            line.set("KvdikosEidoys", item.Kvdikos);
            line.set("PerigrafhEidoys", item.Perigrafh);
            line.set("fpa_", item.fpaT);
            line.set("Ekptvsh", 0.0);
            line.set("Monada", int64_t(item.Monada));
            line.set("monada_", item.monada_);
            line.set("Posothta", priced.posothta);
            line.set("Timh", priced.timh);
            business::execute(db, statements::insert_row("grammes", line.columns, line.values));

            business::Header stay;
            stay.set("Grammh", lineId);
            stay.set("aapar", id);
            stay.set("Enarjh", entryTime);
            stay.set("Lhjh", exitTime);
            business::execute(db, statements::insert_row("kinhseis", stay.columns, stay.values));
            apohmera = entryTime;
            written = true;
        });
    } catch (const business::AlreadyEnded&) {
        // Another session ended this stay first: nothing is written here, and the list shows
        // the stay gone.
        back_to_rest(prevage);
        return;
    }
    if (!written) return;  // no such document type: nothing written, the panel stays open
    load_printed_document(static_cast<int>(id), apohmera, item.analysis.join('\n'));
    try {
        printreceipt(receiptform, sxetikoar, false, false);
        printbook(bookformout, sxetikoar);
    } catch (...) {
        back_to_rest(static_cast<int>(id));
        throw;
    }
    back_to_rest(static_cast<int>(id));
}

}  // namespace park
