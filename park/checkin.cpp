// Check-in: the register image and Enter on the plate decide whether the vehicle arrives or
// leaves; "Ναι" on an arriving plate writes its entry document.

#include "park/Unit2.h"

#include "common/CLogDisk.h"
#include "common/kelvotools.h"
#include "park/checkin_offer.h"
#include "park/document_reference.h"
#include "park/document_writer.h"
#include "park/gate_actions.h"
#include "park/page_formats.h"
#include "park/plate_check.h"

namespace park {

namespace {

const QString kRegister = QStringLiteral("Θα καταχωρηθεί η πινακίδα");
constexpr int kLeavingTone = 2500;
constexpr int kArrivingTone = 3500;
constexpr int kToneMs = 200;

}  // namespace

void Tmainpark::bind_business_handlers() {
    on(kataxvrhsh, web::EventKind::Click, [this](const web::Event& e) { kataxvrhshClick(e); });
    // The three buttons share one handler, which tells them apart by the tag of the control named
    // in the event.
    for (web::Control* button : {&IWButton2, &IWButton1, &paramonh})
        on(*button, web::EventKind::Click, [this](const web::Event& e) { IWButton2Click(e); });
    on(akyrwtikob, web::EventKind::Click, [this](const web::Event& e) { akyrwtikobClick(e); });
    on(listaproiontvn, web::EventKind::Click,
       [this](const web::Event& e) { listaproiontvnColumns0Click(e); });
    // The selectors keep the key the browser chose; the event only carries it.
    for (web::Control* selector : {&select_document, &select_payment})
        on(*selector, web::EventKind::Change,
           [selector](const web::Event& e) { selector->setSelectedKey(e.value); });
}

void Tmainpark::kataxvrhshClick(const web::Event&) {
    kataxvrhsh_script(pinakida.text());
}

void Tmainpark::kataxvrhsh_script() {
    kataxvrhsh_script(pinakida.text());
}

PlateCheckRules Tmainpark::plate_check_rules() {
    return PlateCheckRules{.euplates = euplates,
                           .inbound = b_eiserxomena,
                           .subscription = subscription,
                           .services_first = timokatalogos_prin,
                           .subcategory = subcategory,
                           .search_lines = lang_search_listbox,
                           .widths = &column_widths};
}

GateRules Tmainpark::gate_rules() {
    return GateRules{.plates = plate_check_rules(),
                     .owner = OwnerRules{.default_customer = b_pelaths,
                                         .by_plate = customer_plate,
                                         .similar = similar_plate,
                                         .search_lines = lang_search_listbox},
                     .entry_item = entry_item(),
                     .zero_document = b_zerodoc,
                     .cancellation = b_canceled,
                     .keeps_analysis = keeps_analysis};
}

void Tmainpark::kataxvrhsh_script(const QString& typed) {
    forget_last_check();
    const PlateCheck check = check_plate(*edatabase, plate_check_rules(), typed);
    if (check.refused()) {
        if (!check.accepted.refusal.isEmpty()) alert(check.accepted.refusal);
        return;
    }
    show_open_stay(check);

    const bool leaving = check.stay.has_value();
    sound_tone(leaving ? kLeavingTone : kArrivingTone, kToneMs);
    if (!leaving) messagetext.setText(kRegister + ": " + check.plate + ". " + QStringLiteral("Σίγουρα;"));
    if (check.subscription) show_subscription(*check.subscription);
    if (check.services) load_services(*check.services);
    show_offer(check.offer);
    refreshpage();
}

// The remembered stay is not cleared here; find_open_stay does that right before its own lookup.
void Tmainpark::forget_last_check() {
    cust_type.setText(QString());
    from_subscription = false;
    pinakidadate.clear();
    park_position.setText(QString());
}

void Tmainpark::show_open_stay(const PlateCheck& check) {
    sxetikopar.clear();
    sxetikoar.clear();
    cancel_horizon = check.cancel_horizon;
    if (check.stay) {
        sxetikopar = QString::number(check.stay->document);
        sxetikoar = check.stay->reference;
        pinakidadate = format_date_time(check.stay->entry, kListTime);
    }
    pinakida.setText(check.plate);
}

void Tmainpark::show_subscription(const Subscription& found) {
    from_subscription = true;
    if (found.valid)
        cust_type.setText(QStringLiteral("Λήξη") + ": " +
                          format_date_time(found.expires, regional_settings().shortDateFormat));
    else
        cust_type.setText(QStringLiteral("έχει λήξει!"));
}

// Offers with a service list use the `proionta` panel and the others `messagedlg_`. Controls keep
// their visibility between checks, so a case must also hide what an earlier offer may have left
// showing.
void Tmainpark::show_offer(CheckinOffer offer) {
    auto show = [](std::initializer_list<web::Control*> controls, bool visible) {
        for (web::Control* c : controls) c->setVisible(visible);
    };
    switch (offer) {
        case CheckinOffer::CheckoutOfServiceChosenAtEntry: {
            const Service* item = current_service();
            messagetext.setText(kRegister + ": " + pinakida.text() + " για \"" +
                                (item ? item->Perigrafh : QString()) + "\";");
            show({&proionta, &blackscreen}, true);
            show({&akyrwtikob, &park_position, &IWLabel2, &select_payment, &select_document}, false);
            // The selectors were just hidden, so the grid has to be laid out again; the other
            // service offers get this from preset_selectors.
            align_proionta();
            break;
        }
        case CheckinOffer::Checkout:
            show({&proionta, &blackscreen}, true);
            show({&akyrwtikob, &park_position, &IWLabel2}, false);
            preset_selectors();
            break;
        case CheckinOffer::SubscriberCheckout:
            show({&messagedlg_, &blackscreen, &akyrwtikob}, true);
            show({&paramonh, &select_payment, &select_document, &park_position, &IWLabel2}, false);
            break;
        case CheckinOffer::EntryWithServices:
            show({&blackscreen, &proionta, &akyrwtikob}, true);
            paramonh.setVisible(false);
            preset_selectors();
            show({&park_position, &IWLabel2}, true);
            setFocus(park_position);
            break;
        case CheckinOffer::Entry:
        case CheckinOffer::SubscriberEntry: {
            // A subscriber is not asked for a position. The field was emptied by
            // forget_last_check, so entry_branch then finds it blank and skips the test for a
            // taken place.
            const bool position = offer == CheckinOffer::Entry;
            show({&messagedlg_, &blackscreen, &akyrwtikob}, true);
            show({&paramonh, &select_payment, &select_document}, false);
            show({&park_position, &IWLabel2}, position);
            if (position) setFocus(park_position);
            break;
        }
    }
}

// A selector appears only when its setting lists several values: "1,2" shows it, "1" does not. Its
// key is set back to the first row each time, so the choice made for the previous car does not
// carry over. An empty list is skipped because it has no first row.
void Tmainpark::preset_selectors() {
    if (count_fields(b_payment, ',') > 1 && !diakanonismos.empty()) {
        select_payment.setSelectedKey(QString::number(diakanonismos.rows.front().toInt("Aa")));
        select_payment.setVisible(true);
    }
    if (count_fields(b_exerxomena, ',') > 1 && !eidhpar.empty()) {
        select_document.setSelectedKey(QString::number(eidhpar.rows.front().toInt("Aa")));
        select_document.setVisible(true);
    }
    align_proionta();
}

// May return an empty text, which entry_branch takes as no payment and leaves the document's
// payment unset.
QString Tmainpark::chosen_payment() const {
    if (count_fields(b_payment, ',') > 1) return select_payment.selectedKey();
    return b_payment;
}

QString Tmainpark::chosen_sale_type() const {
    if (count_fields(b_exerxomena, ',') <= 1) return b_exerxomena;
    QString chosen = select_document.selectedKey();
    // Nothing chosen yet in this session (a cancellation from the entry panel): the type the
    // selector would preset.
    if (!chosen.isEmpty()) return chosen;
    return first_sale_type();
}

// Uses the same first row of eidhpar that preset_selectors presets, so a cancellation made before
// any choice looks for the type the selector would show. Without rows it falls back on the
// setting's own list.
QString Tmainpark::first_sale_type() const {
    if (count_fields(b_exerxomena, ',') <= 1) return b_exerxomena;
    return eidhpar.empty() ? field_of(b_exerxomena, 1, ',')
                           : QString::number(eidhpar.rows.front().toInt("Aa"));
}

void Tmainpark::IWButton2Click(const web::Event& e) {
    const int tag = control(e.control).tag();
    if (tag == 0) {
        messagedlg_.setVisible(false);
        blackscreen.setVisible(false);
        pinakida.setText(QString());
        if (cameras) camera_car_done();  // declined: a read with no document
        return;
    }
    if (sxetikopar.isEmpty())
        entry_branch();
    else
        checkout(tag);
}

void Tmainpark::entry_branch() {
    const Service* chosen = current_service();
    const EntryOutcome outcome =
        enter(*edatabase, gate_rules(),
              EntryRequest{.plate = pinakida.text(),
                           .position = park_position.text(),
                           .payment = chosen_payment(),
                           .user = has_users() ? std::optional<int>(current_user_id()) : std::nullopt,
                           .service = chosen ? chosen->Kvdikos : QString()});
    switch (outcome.kind) {
        case EntryOutcome::Kind::PositionRefused:
        case EntryOutcome::Kind::PositionTaken:
            park_position.setText(QString());
            setFocus(park_position);
            return;
        case EntryOutcome::Kind::PositionTooLong:
        case EntryOutcome::Kind::PlateRefused:
            if (!outcome.message.isEmpty()) alert(outcome.message);
            return;
        case EntryOutcome::Kind::AlreadyIn:
            // Another page registered the plate since the check: the list shows the stay that
            // page wrote.
            back_to_rest(prevage);
            return;
        case EntryOutcome::Kind::NoType:
            return;  // nothing written, the panel stays open
        case EntryOutcome::Kind::Written:
            break;
    }
    apohmera = outcome.time;
    print_and_rest(outcome.id, apohmera, QString(), Printout::EntryTicket, QString());
}

documents::Item Tmainpark::entry_item() const {
    return documents::Item{b_proion, b_kvdikos, b_perigrafh, double(b_fpa), b_monada, b_monada_};
}

QString Tmainpark::perigrafhsxetikou(const QString& title) {
    return park::perigrafhsxetikou(title);
}

}  // namespace park
