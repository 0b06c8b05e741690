// The check of a plate: the plate rules, its open stay, its subscription, the offer and its services.

#include "park/plate_check.h"

#include "common/kelvotools.h"
#include "park/document_reference.h"
#include "park/plate_key.h"
#include "park/plate_rules.h"
#include "park/statements.h"

namespace park {

namespace {

int read_column_width(db::Executor& db, const char* column) {
    const db::Result r = db.query(statements::column_width("pvlhseis", column));
    return r.empty() || r.rows.front().isNull("n") ? -1 : static_cast<int>(r.rows.front().toInt("n"));
}

// The open entry document of the plate, with its type's title ("part"); no rows: not in.
db::Result find_open_stay(db::Executor& db, const PlateCheckRules& rules, const QString& plate) {
    db::Result in = db.query(statements::check_if_in(plate, rules.inbound));
    if (!in.empty()) return in;
    // The car may be in under another spelling of its plate (Greek or Cyrillic look-alikes,
    // full-width digits, a dash): that stay is the one to check out.
    const QString key = plate_key(plate, rules.search_lines);
    if (key.isEmpty()) return in;
    for (const db::Row& open : db.query(statements::open_plates(rules.inbound)).rows) {
        if (plate_key(open.toText("Pinakida"), rules.search_lines) != key) continue;
        return db.query(statements::check_if_in(open.toText("Pinakida"), rules.inbound));
    }
    return in;
}

std::optional<Subscription> check_subscription(db::Executor& db, const PlateCheckRules& rules,
                                               const QString& plate) {
    const db::Result rows = db.query(statements::check_subscription(plate, rules.subscription));
    if (rows.empty()) return std::nullopt;
    const db::Row& latest = rows.rows.front();
    return Subscription{latest.toTimestamp("Lhjh"), latest.toInt("ok") == 1};
}

// entry_document: the open stay's, for a check-out.
std::optional<db::Result> offered_services(db::Executor& db, const PlateCheckRules& rules, CheckinOffer offer,
                                           int64_t entry_document) {
    switch (offer) {
        case CheckinOffer::CheckoutOfServiceChosenAtEntry: {
            db::Result chosen =
                db.query(statements::service_chosen_at_entry(QString::number(entry_document)));
            if (chosen.empty()) chosen = db.query(statements::services(rules.subcategory, false));
            return chosen;
        }
        case CheckinOffer::Checkout:
            return db.query(statements::services(rules.subcategory, false));
        case CheckinOffer::EntryWithServices:
            return db.query(statements::services(rules.subcategory, true));
        case CheckinOffer::Entry:
        case CheckinOffer::SubscriberEntry:
        case CheckinOffer::SubscriberCheckout:
            break;
    }
    return std::nullopt;
}

}  // namespace

int plate_column_width(db::Executor& db, ColumnWidths& widths) {
    if (widths.plate == 0) widths.plate = read_column_width(db, "Pinakida");
    return widths.plate;
}

int position_column_width(db::Executor& db, ColumnWidths& widths) {
    if (widths.position == 0) widths.position = read_column_width(db, "Sxetika");
    return widths.position;
}

AcceptedPlate accept_plate(db::Executor& db, const PlateCheckRules& rules, const QString& text) {
    AcceptedPlate accepted;
    const QString plate = normalise_plate(text, rules.euplates);
    if (!plate_follows_rules(plate, rules.euplates)) return accepted;
    ColumnWidths unkept;
    if (const int width = plate_column_width(db, rules.widths ? *rules.widths : unkept);
        width > 0 && plate.size() > width) {
        accepted.refusal =
            QStringLiteral("Η πινακίδα %1 έχει περισσότερους από %2 χαρακτήρες και δεν καταχωρείται.")
                .arg(plate)
                .arg(width);
        return accepted;
    }
    accepted.plate = plate;
    return accepted;
}

PlateCheck check_plate(db::Executor& db, const PlateCheckRules& rules, const QString& typed) {
    PlateCheck check;
    check.accepted = accept_plate(db, rules, typed);
    if (check.refused()) return check;
    check.plate = *check.accepted.plate;
    // A cancellation from this panel acts only on a sale that existed when the panel was opened.
    check.cancel_horizon =
        static_cast<int>(db.query(statements::generator_current()).rows.at(0).toInt("fname"));
    if (const db::Result in = find_open_stay(db, rules, check.plate); !in.empty()) {
        const db::Row& row = in.rows.front();
        check.stay =
            OpenStay{row.toInt("Aa"),
                     document_reference(row.toText("part"), row.toText("Seira"), row.toInt("Ariumospar")),
                     row.toTimestamp("Hmeromhnia")};
        check.plate = row.toText("Pinakida");
    }
    // A subscription is looked up only when the service does not come first.
    if (!rules.services_first && !is_blank(rules.subscription))
        check.subscription = check_subscription(db, rules, check.plate);
    check.offer = checkin_offer(check.stay.has_value(), rules.services_first, check.subscription.has_value());
    check.services = offered_services(db, rules, check.offer, check.stay ? check.stay->document : 0);
    return check;
}

}  // namespace park
