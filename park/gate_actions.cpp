// The entry, the sale and the cancellation: each document composed from the page's choices, its
// checks and statements in the order the page has always run them, and its write.

#include "park/gate_actions.h"

#include "common/kelvotools.h"
#include "park/document_reference.h"
#include "park/kept_analysis.h"
#include "park/plate_rules.h"
#include "park/statements.h"
#include "park/tariff_calc.h"

namespace park {

namespace {

// Empty text means no payment was chosen, and the header then stores null instead of a number.
// Text that is not a number becomes 0 through toInt.
std::optional<int> payment_of(const QString& chosen) {
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toInt();
}

// The typed plate as it is stored; none, with the outcome saying why, when it is refused.
template <class Outcome>
std::optional<QString> plate_of(db::Executor& db, const GateRules& rules, const QString& typed,
                                Outcome& outcome) {
    // Fills the outcome only on refusal, so a caller must return it unchanged as soon as this
    // gives nothing.
    AcceptedPlate accepted = accept_plate(db, rules.plates, typed);
    if (!accepted.plate) {
        outcome.kind = Outcome::Kind::PlateRefused;
        outcome.message = accepted.refusal;
    }
    // The member is moved out because it belongs to a local about to end; returning it without the
    // move would copy the text.
    return std::move(accepted.plate);
}

// The writer's answer as the outcome's kind: the document written, no such document type, or
// the guard the writer threw (another page was first) as `guarded`.
template <class Guard, class Outcome, class Write>
std::optional<documents::Written> write_as(Outcome& outcome, typename Outcome::Kind guarded, Write write) {
    // Only the Guard type becomes an outcome. Other exceptions, such as db::Busy or DiskTrouble,
    // pass through to the caller. Whichever way the write fails, its unit of work has already been
    // undone.
    try {
        std::optional<documents::Written> written = write();
        outcome.kind = written ? Outcome::Kind::Written : Outcome::Kind::NoType;
        return written;
    } catch (const Guard&) {
        outcome.kind = guarded;
        return std::nullopt;
    }
}

}  // namespace

int get_customerid_by_plate(db::Executor& db, const OwnerRules& rules, const QString& plate) {
    int customer = rules.default_customer;
    if (rules.by_plate) {
        const db::Result owner =
            db.query(statements::vehicle_owner(plate, rules.similar, rules.search_lines));
        // With no matching vehicle the default customer stays; with several matches the first row
        // decides.
        if (!owner.empty()) customer = static_cast<int>(owner.rows.front().toInt("Idiokthths"));
    }
    return customer;
}

// The position is checked before the plate and the first refusal returns, so the outcome carries
// one reason. These checks run before the writing transaction opens, and nothing is written until
// write_entry.
EntryOutcome enter(db::Connection& db, const GateRules& rules, const EntryRequest& request) {
    using Kind = EntryOutcome::Kind;
    EntryOutcome outcome;
    // Upper-cased first, so that the character check, the width check, the search for a taken
    // position and the stored text all see the same value.
    const QString place = request.position.toUpper();
    if (!position_characters_valid(place)) {
        outcome.kind = Kind::PositionRefused;
        return outcome;
    }
    if (!place.isEmpty()) {
        ColumnWidths unkept;
        // A width of 0 or less sets no limit. With a width of 4, "A123" passes and "A1234" is
        // refused. When the rules carry no widths, the local object serves this call alone.
        if (const int width = position_column_width(db, rules.plates.widths ? *rules.plates.widths : unkept);
            width > 0 && place.size() > width) {
            outcome.kind = Kind::PositionTooLong;
            outcome.message =
                QStringLiteral("Η θέση %1 έχει περισσότερους από %2 χαρακτήρες και δεν καταχωρείται.")
                    .arg(place)
                    .arg(width);
            return outcome;
        }
    }
    if (!is_blank(place) && !db.query(statements::position_taken(rules.plates.inbound, place)).empty()) {
        outcome.kind = Kind::PositionTaken;
        return outcome;
    }
    const std::optional<QString> accepted = plate_of(db, rules, request.plate, outcome);
    if (!accepted) return outcome;
    const QString& plate = *accepted;
    documents::EntryDocument doc;
    doc.type = rules.plates.inbound.toInt();
    doc.customer = get_customerid_by_plate(db, rules.owner, plate);
    doc.plate = plate;
    doc.payment = payment_of(request.payment);
    doc.user = request.user;
    // Fixed before the write, so waiting for the type's counter row does not shift the document's
    // moment.
    doc.time = QDateTime::currentDateTime();
    doc.position = place;
    if (rules.plates.services_first) doc.comment = request.service;
    doc.item = rules.entry_item;
    // write_entry looks for an open stay again once it holds the counter row; a plate entered
    // meanwhile from another session ends here as AlreadyIn.
    const auto written = write_as<documents::AlreadyIn>(outcome, Kind::AlreadyIn,
                                                        [&] { return documents::write_entry(db, doc); });
    if (!written) return outcome;
    outcome.id = written->id;
    outcome.time = written->time;
    return outcome;
}

ExitOutcome check_out(db::Connection& db, const GateRules& rules, const ExitRequest& request) {
    using Kind = ExitOutcome::Kind;
    ExitOutcome outcome;
    // A subscriber chooses nothing: the sale records the parking item, at no charge.
    SaleService service;
    if (request.from_subscription)
        service.item = rules.entry_item;
    else if (request.service)
        service = *request.service;
    // A subscriber is offered no type: the first one, not a choice made earlier for another car.
    QString type = request.from_subscription ? request.first_sale_type : request.chosen_sale_type;
    // Both prices count: retail 0 and price 0 switch to the zero document, while retail 5 and
    // price 0 keep the chosen type. A blank zero_document leaves the type as it was.
    if (service.retail + service.price == 0 && !is_blank(rules.zero_document)) type = rules.zero_document;

    const std::optional<QString> accepted = plate_of(db, rules, request.plate, outcome);
    if (!accepted) return outcome;
    const QString& plate = *accepted;
    documents::ExitDocument doc;
    doc.type = type.toInt();
    doc.customer = get_customerid_by_plate(db, rules.owner, plate);
    doc.plate = plate;
    doc.payment = payment_of(request.payment);
    doc.user = request.user;
    doc.time = QDateTime::currentDateTime();
    doc.reference = request.reference;
    doc.comment = service.item.description;
    doc.entry_id = request.entry_id;
    // When false, the sale is written but the entry stays open; write_exit still requires that
    // stay to be open beforehand.
    doc.close_stay = request.close_stay;
    doc.item = service.item;
    // Plain copies, captured by value, so the stored function does not depend on the service
    // object.
    const double curprice = service.price, lianikh = service.retail, vat = service.item.vat;
    // write_exit calls this after reading the entry's time from the database and before the
    // totals. A line of quantity 2 at 10 with 24 percent VAT then gives net 20 and gross 24.80.
    doc.price_line = [=](const QDateTime& entry, const QDateTime& exit, double& quantity, double& price) {
        const tariff::SaleLine line = tariff::sale_line(curprice, lianikh, vat, entry, exit);
        quantity = line.posothta;
        price = line.timh;
    };
    // The outcome carries this text for the receipt in any case; it is stored with the document
    // only when the rules keep analyses.
    const QString analysis = service.analysis.join('\n');
    if (rules.keeps_analysis) doc.analysis = analysis;

    const auto written = write_as<documents::AlreadyEnded>(outcome, Kind::AlreadyEnded,
                                                           [&] { return documents::write_exit(db, doc); });
    if (!written) return outcome;
    outcome.id = written->id;
    outcome.entry_time = written->entry_time;
    outcome.analysis = analysis;
    outcome.reference = request.reference;
    return outcome;
}

CancelOutcome cancel_last_sale(db::Connection& db, const GateRules& rules, const CancelRequest& request) {
    using Kind = CancelOutcome::Kind;
    CancelOutcome outcome;
    const std::optional<QString> accepted = plate_of(db, rules, request.plate, outcome);
    if (!accepted) return outcome;
    const QString& plate = *accepted;
    // write_cancellation repeats this query inside its transaction and compares the id, so a sale
    // written in between ends as AlreadyEnded.
    const db::Result found = db.query(statements::last_sale(plate, request.sale_type));
    if (found.empty()) {
        outcome.kind = Kind::NothingToCancel;
        return outcome;
    }
    const db::Row& sale = found.rows.front();
    const int saleId = static_cast<int>(sale.toInt("Aa"));
    // A sale written after the panel opened is not the one the attendant was shown.
    if (saleId > request.cancel_horizon) {
        // Ids are compared: with a horizon of 120, sale 120 goes on and sale 121 stops here.
        outcome.kind = Kind::OutOfDate;
        return outcome;
    }
    // A title of three words gives its initials: "Alpha Beta Gamma", series A, number 15 becomes
    // "ABG A#15".
    const QString saleReference =
        document_reference(sale.toText("Parastatiko"), sale.toText("Seira"), sale.toInt("Ariumospar"));

    documents::CancelDocument doc;
    doc.type = rules.cancellation.toInt();
    doc.customer = get_customerid_by_plate(db, rules.owner, plate);
    doc.plate = plate;
    doc.user = request.user;
    doc.time = QDateTime::currentDateTime();
    doc.reference = saleReference;
    doc.sale_id = saleId;
    doc.sale_type = request.sale_type.toInt();
    doc.inbound = rules.plates.inbound.toInt();
    // Copied, not recomputed from the line, so the cancellation repeats the sale's net exactly;
    // 100 at 24 percent gives gross 124.
    doc.sale_net = sale.toDouble("synolofpa_");
    doc.item = documents::Item{static_cast<int>(sale.toInt("Eidos")),  sale.toText("KvdikosEidoys"),
                               sale.toText("PerigrafhEidoys"),         sale.toDouble("fpa_"),
                               static_cast<int>(sale.toInt("Monada")), sale.toText("monada_")};
    doc.quantity = sale.toDouble("Posothta");
    doc.price = sale.toDouble("Timh");
    // The receipt tells of the cancelled sale: its own stay's entry and the analysis it printed,
    // or nothing where they are not known, never what the page showed for another car.
    QDateTime saleEntry;
    // Without a stay record the time remains invalid, which tells the caller the entry is unknown.
    if (const db::Result stay = db.query(statements::stay_entry_of_sale(saleId)); !stay.empty())
        saleEntry = stay.rows.front().toTimestamp("Enarjh");
    QString saleAnalysis;
    if (rules.keeps_analysis) {
        // A sale with no kept analysis gives an empty text, and that empty text is then kept with
        // the cancellation.
        saleAnalysis = kept_analysis::read(db, saleId).value_or(QString());
        doc.analysis = saleAnalysis;
    }

    // AlreadyEnded covers three cases here: a newer sale of the plate, a plate that is in again,
    // and a sale already cancelled.
    const auto written = write_as<documents::AlreadyEnded>(
        outcome, Kind::AlreadyEnded, [&] { return documents::write_cancellation(db, doc); });
    if (!written) return outcome;
    outcome.id = written->id;
    outcome.sale_id = saleId;
    outcome.sale_reference = saleReference;
    outcome.sale_entry = saleEntry;
    outcome.sale_analysis = saleAnalysis;
    return outcome;
}

}  // namespace park
