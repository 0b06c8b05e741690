// Check-out: the sale document of a stay (header, line, stay record, totals), written whole or
// not at all, and with "Ναι" the stay closed.

#include "park/Unit2.h"

#include "park/document_writer.h"
#include "park/gate_actions.h"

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

std::optional<SaleService> Tmainpark::chosen_sale_service() const {
    const Service* chosen = current_service();
    if (!chosen) return std::nullopt;
    return SaleService{.item = documents::Item{chosen->Aa, chosen->Kvdikos, chosen->Perigrafh, chosen->fpaT,
                                               chosen->Monada, chosen->monada_},
                       .retail = chosen->Lianikh,
                       .price = chosen->curprice,
                       .analysis = chosen->analysis};
}

void Tmainpark::checkout(int tag) {
    const ExitOutcome outcome =
        check_out(*edatabase, gate_rules(),
                  ExitRequest{.plate = pinakida.text(),
                              .service = chosen_sale_service(),
                              .from_subscription = from_subscription,
                              .chosen_sale_type = chosen_sale_type(),
                              .first_sale_type = first_sale_type(),
                              .payment = chosen_payment(),
                              .user = has_users() ? std::optional<int>(current_user_id()) : std::nullopt,
                              .entry_id = sxetikopar.toInt(),
                              .reference = sxetikoar,
                              .close_stay = tag < 2});
    switch (outcome.kind) {
        case ExitOutcome::Kind::PlateRefused:
            if (!outcome.message.isEmpty()) alert(outcome.message);
            return;
        case ExitOutcome::Kind::AlreadyEnded:
            // Another session ended this stay first: the list shows the stay gone.
            back_to_rest(prevage);
            return;
        case ExitOutcome::Kind::NoType:
            return;  // nothing written, the panel stays open
        case ExitOutcome::Kind::Written:
            break;
    }
    apohmera = outcome.entry_time;
    print_and_rest(outcome.id, apohmera, outcome.analysis, Printout::Receipt, outcome.reference);
}

}  // namespace park
