#pragma once
// Writing one document all or nothing: header, counter, line, stay record, totals and links go
// in one unit of work, and the document's number is drawn inside it (the counter row stays
// locked until the commit), so no two documents of one type share a number and a failure
// leaves nothing behind.

#include "platform/db/database.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace park::documents {

// The item on a document line.
struct Item {
    int id = 0;
    QString code;
    QString description;
    double vat = 0;  // percent
    int unit = 0;
    QString unit_name;
};

// What every document header carries.
struct Header {
    int type = 0;  // document type (eidhpar)
    int customer = 0;
    QString plate;
    std::optional<int> payment;  // not written when empty
    std::optional<int> user;     // written only when the database has users
    QDateTime time;              // the document's moment; empty: now
};

// Entry ticket: a zero-priced line of the entry item; the stay stays open.
struct EntryDocument : Header {
    QString position;  // upper case; empty when none was typed
    QString comment;   // the chosen service's code when the service is chosen at entry
    Item item;
};

// Sale at check-out. The line's quantity and unit price may be decided from the entry and exit
// times inside the write (price_line); otherwise quantity and price are used as given.
struct ExitDocument : Header {
    QString reference;       // reference text of the entry document
    QString comment;         // the service description
    int entry_id = 0;        // the entry document of the stay
    bool close_stay = true;  // false for a sale that leaves the vehicle parked
    Item item;
    double quantity = 1;
    double price = 0;  // net unit price
    std::function<void(const QDateTime& entry, const QDateTime& exit, double& quantity, double& price)>
        price_line;
    std::optional<QString> analysis;  // the price analysis its receipt prints, kept with it when set
};

// Cancellation of a sale: a copy of its line and net total; the sale is marked cancelled and
// the stay it had closed opens again.
struct CancelDocument : Header {
    QString reference;  // reference text of the cancelled sale
    int sale_id = 0;
    int sale_type = 0;    // the sale's document type: the sale must still be the plate's newest of it
    int inbound = 0;      // the entry document type, whose stays the cancellation may re-open
    double sale_net = 0;  // the sale's synolofpa_
    Item item;
    double quantity = 0;
    double price = 0;
    std::optional<QString> analysis;  // the cancelled sale's analysis, kept with it when set
};

// What a document acts on was ended meanwhile by another session or program: the stay of a
// sale is no longer open, or the sale to cancel already has its cancellation. Thrown after
// everything has been undone; nothing of the document is written.
struct AlreadyEnded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The plate of an entry already has an open stay: nothing of the entry is written.
struct AlreadyIn : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The database could not store the document: its disk is full, its file read-only or unwritable.
// Thrown after everything has been undone, with a message for the attendant (the database's own
// words follow it); nothing of the document is written, its number is not used, and the same
// write succeeds once the disk takes it again.
struct DiskTrouble : db::Error {
    using db::Error::Error;
};

struct Written {
    int id = 0;            // pvlhseis.Aa
    int line_id = 0;       // grammes.Aa
    int number = 0;        // Ariumospar
    QString series;        // Seira
    QDateTime time;        // Hmeromhnia
    QDateTime entry_time;  // exit documents: the entry document's time
    double net = 0, gross = 0, quantity = 0, price = 0;
};

// Each returns nothing (and writes nothing) when the document type does not exist; database
// errors are thrown after everything has been undone. write_exit throws AlreadyEnded when the
// entry document is missing or already closed, so two sessions confirming the same stay give
// one sale; write_cancellation throws it when the sale already has a cancellation, is no longer
// the plate's newest sale of its type, or had closed a stay of a plate that is in again.
// write_entry throws AlreadyIn when the plate has an open stay.
std::optional<Written> write_entry(db::Connection& connection, const EntryDocument& doc);
std::optional<Written> write_exit(db::Connection& connection, const ExitDocument& doc);
std::optional<Written> write_cancellation(db::Connection& connection, const CancelDocument& doc);

}  // namespace park::documents
