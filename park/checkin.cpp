// Check-in: the register image and Enter on the plate decide whether the vehicle arrives or
// leaves; "Ναι" on an arriving plate writes its entry document.

#include "park/Unit2.h"

#include "common/CLogDisk.h"
#include "common/kelvotools.h"
#include "park/checkin_offer.h"
#include "park/document_writer.h"
#include "park/keyboard.h"
#include "park/page_formats.h"
#include "park/plate_key.h"
#include "park/statements.h"

#include <QDateTime>

namespace park {

namespace {

const QString kRegister = QStringLiteral("Θα καταχωρηθεί η πινακίδα");
constexpr int kLeavingTone = 2500;
constexpr int kArrivingTone = 3500;
constexpr int kToneMs = 200;

}  // namespace

void Tmainpark::bind_business_handlers() {
    on(kataxvrhsh, web::EventKind::Click, [this](const web::Event& e) { kataxvrhshClick(e); });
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

int Tmainpark::plate_column_width() {
    if (pinakida_width == 0) {
        const db::Result r = edatabase->query(statements::column_width("pvlhseis", "Pinakida"));
        pinakida_width =
            r.empty() || r.rows.front().isNull("n") ? -1 : static_cast<int>(r.rows.front().toInt("n"));
    }
    return pinakida_width;
}

bool Tmainpark::accept_plate(const QString& text, QString& plate) {
    plate = normalise_plate(text, euplates);
    if (plate.size() < 4) return false;
    if (euplates && plate.size() != 7) return false;
    if (!plate_characters_valid(plate, euplates)) return false;
    if (const int width = plate_column_width(); width > 0 && plate.size() > width) {
        alert(QStringLiteral("Η πινακίδα %1 έχει περισσότερους από %2 χαρακτήρες και δεν καταχωρείται.")
                  .arg(plate)
                  .arg(width));
        return false;
    }
    return true;
}

bool Tmainpark::accept_position(const QString& text, QString& position) {
    position = text.toUpper();
    if (!position_characters_valid(position)) {
        park_position.setText(QString());
        setFocus(park_position);
        return false;
    }
    if (position.isEmpty()) return true;
    if (sxetika_width == 0) {
        const db::Result r = edatabase->query(statements::column_width("pvlhseis", "Sxetika"));
        sxetika_width =
            r.empty() || r.rows.front().isNull("n") ? -1 : static_cast<int>(r.rows.front().toInt("n"));
    }
    if (sxetika_width > 0 && position.size() > sxetika_width) {
        alert(QStringLiteral("Η θέση %1 έχει περισσότερους από %2 χαρακτήρες και δεν καταχωρείται.")
                  .arg(position)
                  .arg(sxetika_width));
        return false;
    }
    return true;
}

void Tmainpark::kataxvrhsh_script(const QString& typed) {
    forget_last_check();
    QString plate;
    if (!accept_plate(typed, plate)) return;
    pinakida.setText(plate);
    find_open_stay(plate);

    const bool leaving = !sxetikopar.isEmpty();
    sound_tone(leaving ? kLeavingTone : kArrivingTone, kToneMs);
    if (!leaving) messagetext.setText(kRegister + ": " + plate + ". " + QStringLiteral("Σίγουρα;"));
    // A subscription is looked up only when the service does not come first.
    const bool subscriber =
        !timokatalogos_prin && !is_blank(subscription) && check_subscription(pinakida.text());
    const CheckinOffer offer = checkin_offer(leaving, timokatalogos_prin, subscriber);
    load_offered_services(offer);
    show_offer(offer);
    refreshpage();
}

void Tmainpark::forget_last_check() {
    cust_type.setText(QString());
    from_subscription = false;
    pinakidadate.clear();
    park_position.setText(QString());
}

void Tmainpark::find_open_stay(const QString& plate) {
    sxetikopar.clear();
    sxetikoar.clear();
    // A cancellation from this panel acts only on a sale that existed when the panel was opened.
    cancel_horizon =
        static_cast<int>(edatabase->query(statements::generator_current()).rows.at(0).toInt("fname"));

    db::Result in = edatabase->query(statements::check_if_in(plate, b_eiserxomena));
    if (in.empty()) {
        // The car may be in under another spelling of its plate (Greek or Cyrillic look-alikes,
        // full-width digits, a dash): that stay is the one to check out.
        const QString key = plate_key(plate, lang_search_listbox);
        if (key.isEmpty()) return;
        for (const db::Row& open : edatabase->query(statements::open_plates(b_eiserxomena)).rows) {
            if (plate_key(open.toText("Pinakida"), lang_search_listbox) != key) continue;
            in = edatabase->query(statements::check_if_in(open.toText("Pinakida"), b_eiserxomena));
            break;
        }
        if (in.empty()) return;
    }
    const db::Row& row = in.rows.front();
    sxetikopar = QString::number(row.toInt("Aa"));
    sxetikoar = perigrafhsxetikou(row.toText("part")) + " " + row.toText("Seira") + "#" +
                QString::number(row.toInt("Ariumospar"));
    pinakidadate = format_date_time(row.toTimestamp("Hmeromhnia"), kListTime);
    pinakida.setText(row.toText("Pinakida"));
}

void Tmainpark::load_offered_services(CheckinOffer offer) {
    switch (offer) {
        case CheckinOffer::CheckoutOfServiceChosenAtEntry: {
            db::Result chosen = edatabase->query(statements::service_chosen_at_entry(sxetikopar));
            if (chosen.empty()) chosen = edatabase->query(statements::services(subcategory, false));
            load_services(chosen);
            break;
        }
        case CheckinOffer::Checkout:
            load_services(edatabase->query(statements::services(subcategory, false)));
            break;
        case CheckinOffer::EntryWithServices:
            load_services(edatabase->query(statements::services(subcategory, true)));
            break;
        case CheckinOffer::Entry:
        case CheckinOffer::SubscriberEntry:
        case CheckinOffer::SubscriberCheckout:
            break;
    }
}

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
            const bool position = offer == CheckinOffer::Entry;
            show({&messagedlg_, &blackscreen, &akyrwtikob}, true);
            show({&paramonh, &select_payment, &select_document}, false);
            show({&park_position, &IWLabel2}, position);
            if (position) setFocus(park_position);
            break;
        }
    }
}

bool Tmainpark::check_subscription(const QString& plate) {
    const db::Result rows = edatabase->query(statements::check_subscription(plate, subscription));
    if (rows.empty()) return false;
    from_subscription = true;
    const db::Row& latest = rows.rows.front();
    if (latest.toInt("ok") == 1)
        cust_type.setText(QStringLiteral("Λήξη") + ": " +
                          format_date_time(latest.toTimestamp("Lhjh"), regional_settings().shortDateFormat));
    else
        cust_type.setText(QStringLiteral("έχει λήξει!"));
    return true;
}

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
    auto& position = park_position;
    QString place;
    if (!accept_position(position.text(), place)) return;
    if (!is_blank(place) && !edatabase->query(statements::position_taken(b_eiserxomena, place)).empty()) {
        position.setText(QString());
        setFocus(park_position);
        return;
    }
    QString plate;
    if (!accept_plate(pinakida.text(), plate)) return;
    documents::EntryDocument doc;
    doc.type = b_eiserxomena.toInt();
    doc.customer = get_customerid_by_plate(plate);
    doc.plate = plate;
    if (const QString payment = chosen_payment(); !payment.isEmpty()) doc.payment = payment.toInt();
    if (has_users()) doc.user = current_user_id();
    doc.time = QDateTime::currentDateTime();
    doc.position = place;
    if (const Service* chosen = timokatalogos_prin ? current_service() : nullptr)
        doc.comment = chosen->Kvdikos;
    doc.item = entry_item();
    std::optional<documents::Written> written;
    try {
        written = documents::write_entry(*edatabase, doc);
    } catch (const documents::AlreadyIn&) {
        // Another page registered the plate since the check: nothing is written here, and the
        // list shows the stay that page wrote.
        back_to_rest(prevage);
        return;
    }
    if (!written) return;  // no such document type: nothing written, the panel stays open
    apohmera = written->time;
    print_and_rest(written->id, apohmera, QString(), Printout::EntryTicket, QString());
}

documents::Item Tmainpark::entry_item() const {
    return documents::Item{b_proion, b_kvdikos, b_perigrafh, double(b_fpa), b_monada, b_monada_};
}

int Tmainpark::get_customerid_by_plate(const QString& plate) {
    int customer = b_pelaths;
    if (customer_plate) {
        const db::Result owner =
            edatabase->query(statements::vehicle_owner(plate, similar_plate, lang_search_listbox));
        if (!owner.empty()) customer = static_cast<int>(owner.rows.front().toInt("Idiokthths"));
    }
    return customer;
}

QString Tmainpark::perigrafhsxetikou(const QString& title) {
    if (title.isEmpty()) return QString();
    QString result = title.left(1);
    QString copy = title;
    qsizetype p = 0;  // position (from 1) of the last blank handled
    for (qsizetype at = copy.indexOf(' '); at >= 0; at = copy.indexOf(' ')) {
        p = at + 1;
        result += copy.mid(at + 1, 1);
        copy[at] = '0';
    }
    // Positions past the end of a short title supply nothing.
    if (result.size() < 3) result += copy.mid(p + 1, 2);
    return result;
}

}  // namespace park
