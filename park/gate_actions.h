#pragma once
// The three documents of the gate without a page: the entry on "Ναι" for an arriving car, the
// sale at check-out, and the cancellation of the plate's newest sale. Each composes its document
// from the page's choices, runs its checks and writes it; the form shows the outcome.

#include "park/document_writer.h"
#include "park/plate_check.h"
#include "platform/db/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace park {

// Who a plate's documents are issued to.
struct OwnerRules {
    int default_customer = 0;  // `b_pelaths`
    bool by_plate = false;     // `customer_plate`: a registered vehicle names its owner
    bool similar = true;       // `similar_plate`: the owner's vehicle may be a look-alike spelling
    QStringList search_lines;  // the look-alike search lines
};

// The owner of the plate's vehicle, or the default customer.
int get_customerid_by_plate(db::Executor& db, const OwnerRules& rules, const QString& plate);

// The settings the three documents read.
struct GateRules {
    PlateCheckRules plates;  // the plate rules; `inbound` is the entry document type
    OwnerRules owner;
    documents::Item entry_item;   // the fixed item of every entry line (productcode)
    QString zero_document;        // `b_zerodoc`: the type of a sale of nothing; blank: none
    QString cancellation;         // `b_canceled`: the cancellation document type
    bool keeps_analysis = false;  // the database keeps each sale's price analysis
};

// ---- entry ----

struct EntryRequest {
    QString plate;            // as typed
    QString position;         // as typed
    QString payment;          // `Plhrvmh` chosen; empty: none
    std::optional<int> user;  // the current user; none without users
    QString service;          // the code of the service chosen now; kept only when it is chosen on arrival
};

struct EntryOutcome {
    enum class Kind {
        PositionRefused,  // characters the position may not have: the field is cleared
        PositionTooLong,  // longer than the position column: `message` says so
        PositionTaken,    // another parked car has the position: the field is cleared
        PlateRefused,     // `message` when it is longer than the plate column, else empty
        AlreadyIn,        // another page registered the plate since the check: nothing written
        NoType,           // no such document type: nothing written
        Written,
    };
    Kind kind = Kind::NoType;
    QString message;
    int id = 0;      // the written entry document
    QDateTime time;  // its moment
};

EntryOutcome enter(db::Connection& db, const GateRules& rules, const EntryRequest& request);

// ---- check-out ----

// The service a sale records, as the list priced it.
struct SaleService {
    documents::Item item;
    double retail = 0;  // `Lianikh`
    double price = 0;   // `curprice`: the price the list showed
    QStringList analysis;
};

struct ExitRequest {
    QString plate;                       // as typed
    std::optional<SaleService> service;  // the one chosen; none: nothing chosen
    bool from_subscription = false;      // a subscriber: the parking item, at no charge
    QString chosen_sale_type;            // the outbound type in use
    QString first_sale_type;             // the one the selector offers first
    QString payment;                     // `Plhrvmh` chosen; empty: none
    std::optional<int> user;
    int entry_id = 0;        // `sxetikopar`: the entry document of the stay
    QString reference;       // `sxetikoar`: its reference text
    bool close_stay = true;  // false for "Παραμονή": the car stays parked
};

struct ExitOutcome {
    enum class Kind {
        PlateRefused,  // `message` when it is longer than the plate column, else empty
        AlreadyEnded,  // another session ended the stay first: nothing written
        NoType,        // no such document type: nothing written
        Written,
    };
    Kind kind = Kind::NoType;
    QString message;
    int id = 0;            // the written sale
    QDateTime entry_time;  // of the stay it sold
    QString analysis;      // the price analysis its receipt prints
    QString reference;     // of the entry document
};

ExitOutcome check_out(db::Connection& db, const GateRules& rules, const ExitRequest& request);

// ---- cancellation ----

struct CancelRequest {
    QString plate;      // as typed
    QString sale_type;  // the outbound type in use
    std::optional<int> user;
    int cancel_horizon = -1;  // the newest document key when the panel was opened
};

struct CancelOutcome {
    enum class Kind {
        PlateRefused,  // `message` when it is longer than the plate column, else empty
        NothingToCancel,
        OutOfDate,     // a sale newer than the panel: not the one the attendant was shown
        AlreadyEnded,  // cancelled already, no longer the newest, or its stay cannot open again
        NoType,        // no such document type: nothing written
        Written,
    };
    Kind kind = Kind::NoType;
    QString message;
    int id = 0;              // the written cancellation
    int sale_id = 0;         // the sale it cancels
    QString sale_reference;  // that sale's reference text
    QDateTime sale_entry;    // the entry of that sale's own stay; empty when not known
    QString sale_analysis;   // the analysis kept with that sale; empty when none
};

// Cancels the plate's newest sale of the type, as it stood when the panel opened.
CancelOutcome cancel_last_sale(db::Connection& db, const GateRules& rules, const CancelRequest& request);

}  // namespace park
