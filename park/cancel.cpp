// Cancellation: the newest sale of the plate, as it stood when the panel opened, is reversed by a
// cancellation document, written whole or not at all, and the stay that sale had closed is open
// again unless the plate is in once more.

#include "park/Unit2.h"

#include "park/gate_actions.h"

namespace park {

void Tmainpark::akyrwtikobClick(const web::Event&) {
    const CancelOutcome outcome = cancel_last_sale(
        *edatabase, gate_rules(),
        CancelRequest{.plate = pinakida.text(),
                      .sale_type = chosen_sale_type(),
                      .user = has_users() ? std::optional<int>(current_user_id()) : std::nullopt,
                      .cancel_horizon = cancel_horizon});
    switch (outcome.kind) {
        case CancelOutcome::Kind::PlateRefused:
            if (!outcome.message.isEmpty()) alert(outcome.message);
            return;
        case CancelOutcome::Kind::NothingToCancel:
        case CancelOutcome::Kind::OutOfDate:
        case CancelOutcome::Kind::AlreadyEnded:
        case CancelOutcome::Kind::NoType:
            // Nothing is cancelled, and the remembered stay stays as the check found it, so a
            // following "Ναι" still means what the panel offered.
            return;
        case CancelOutcome::Kind::Written:
            break;
    }
    sxetikopar = QString::number(outcome.sale_id);
    sxetikoar = outcome.sale_reference;
    print_and_rest(outcome.id, outcome.sale_entry, outcome.sale_analysis, Printout::CancellationReceipt,
                   sxetikoar);
}

}  // namespace park
