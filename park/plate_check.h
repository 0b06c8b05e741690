#pragma once
// The check of a plate at the gate, without a page: whether the plate is taken, the open stay it
// leaves from, its subscription, what the kiosk offers and the services that offer lists. The
// form shows the outcome (checkin.cpp) and keeps it in its session fields.

#include "park/checkin_offer.h"
#include "platform/db/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace park {

// The widths of the documents' plate and position columns: read the first time a check needs
// one, then kept by the page that makes the checks. 0: not read yet; -1: unlimited.
struct ColumnWidths {
    int plate = 0;
    int position = 0;
};
int plate_column_width(db::Executor& db, ColumnWidths& widths);
int position_column_width(db::Executor& db, ColumnWidths& widths);

// The settings the check reads, and where the column widths are kept.
struct PlateCheckRules {
    bool euplates = true;
    QString inbound;                 // `b_eiserxomena`: the entry document type
    QString subscription;            // the subscription document type; blank: no subscriptions
    bool services_first = false;     // `timokatalogos_prin`: the service is chosen on arrival
    QString subcategory;             // the item group of the parking services
    QStringList search_lines;        // the look-alike search lines
    ColumnWidths* widths = nullptr;  // the page's; none: read at every check
};

// A typed plate as it is stored, or refused.
struct AcceptedPlate {
    std::optional<QString> plate;  // none: refused
    QString refusal;               // the message of a refusal; empty: refused without one
};

// The plate rules and the plate column's width.
AcceptedPlate accept_plate(db::Executor& db, const PlateCheckRules& rules, const QString& text);

// The open stay a plate leaves from.
struct OpenStay {
    int64_t document = 0;  // its entry document
    QString reference;     // as a check-out names it: abbreviation, blank, series, "#", number
    QDateTime entry;
};

// The plate's latest subscription that has begun.
struct Subscription {
    QDateTime expires;
    bool valid = false;  // not expired yet
};

struct PlateCheck {
    AcceptedPlate accepted;   // when refused, nothing below was looked up
    QString plate;            // as stored: an open stay's spelling when found under a look-alike
    int cancel_horizon = -1;  // the newest document key at the check: a cancellation acts on none newer
    std::optional<OpenStay> stay;
    std::optional<Subscription> subscription;  // looked up only when the service does not come first
    CheckinOffer offer = CheckinOffer::Entry;
    std::optional<db::Result> services;  // the rows the offer lists; none when it lists no services

    bool refused() const { return !accepted.plate; }
};

// Checks a typed plate: its statements run in the order the page has always run them.
PlateCheck check_plate(db::Executor& db, const PlateCheckRules& rules, const QString& typed);

}  // namespace park
