#pragma once
// The statements the kiosk runs on the parking database. Every table, column and generator name
// is quoted and spelled as the database spells it. Every value is a bound parameter: plates and
// positions typed in the browser, values taken from rows, and the codes and code lists of the
// settings files (whole numbers, checked when read), so no text can change what a statement does.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace park {

using Statement = db::Statement;

namespace statements {

// Current value of the document generator, as fname (1); the next key of a table, as fname (2).
Statement generator_current();
Statement generator_next(const QString& table);

// "-- TIMER LIST": the open stays, oldest first (3).
Statement timer_list(const QString& inbound);
// "-- CHECK IF IN": the open entry document of a plate, with its type's title as part (4).
Statement check_if_in(const QString& plate, const QString& inbound);
// The plates of every open stay of the entry type, with their entry documents ("Aa", "Pinakida").
Statement open_plates(const QString& inbound);
// "-- CHECK SUBSCRIPTION": the plate's subscription stays, latest end first; ok 1 while valid (5).
Statement check_subscription(const QString& plate, const QString& subscription);
// The parking services of an item group; with list_before the "-- LIST BEFORE" variant (6).
Statement services(const QString& subcategory, bool list_before);
// The service whose code the entry document keeps in its comment (7).
Statement service_chosen_at_entry(const QString& entry_id);
// The owner of a vehicle: exact plate, or by look-alike characters (8). The search list lines
// are pattern pieces; plate characters that no line holds are matched literally.
Statement vehicle_owner(const QString& plate, bool similar, const QStringList& search_list);
QString similar_pattern(const QString& plate, const QStringList& search_list);
// One document type (9) and its counter advance (10).
Statement document_type(const QString& type);
Statement advance_counter(const QString& type);
// Ending a stay at check-out: the service description and the exit document (11).
Statement close_stay(const QString& entry_id, const QString& description, int exit_id);
// Narrows an update of a document to one nothing has ended yet: of two sessions ending the same
// document, only one changes its row.
Statement only_while_open(Statement s);
// The entry document, all columns (12).
Statement entry_document(const QString& entry_id);
// Open stays already at a position (13); the position is compared in upper case.
Statement position_taken(const QString& inbound, const QString& position);
// "-- CANCEL": the newest sale of a type for a plate, with its line and type title (14).
Statement last_sale(const QString& plate, const QString& sale_type);
// Cancelling a sale: mark it (15a) and reopen what it had closed (15b).
Statement mark_cancelled(int sale_id, int cancellation_id);
// Open stays of the plates whose stays a sale had closed, as n: re-opening one of those would
// give the plate a second open stay.
Statement open_stays_of_plates_closed_by(int sale_id, const QString& inbound);
// Locks a type's counter row without changing it: writers that must not overlap with documents
// of that type queue on it.
Statement hold_counter(const QString& type);
// The width in characters of a text column, as n; no row when the column does not exist.
Statement column_width(const QString& table, const QString& column);
Statement reopen_closed_by(int sale_id);
// Whether a receipt is suppressed for this plate (16); blank settings leave their clause out.
Statement print_check(const QString& plate, const QString& check_documents, const QString& check_services,
                      const QString& check_days);
// A printed document's first line.
Statement document_line(int document_id);
// The newest document of a type with this number, as "Aa".
Statement document_by_number(int type, int number);
// The entry time ("Enarjh") of the stay a sale ended, and of the stay of the sale a
// cancellation cancelled.
Statement stay_entry_of_sale(int sale_id);
Statement stay_entry_of_cancellation(int cancellation_id);
// The entry item with its unit name (17) and the default customer (18).
Statement default_service(const QString& productcode);
Statement default_customer(const QString& customercode);
// Payment methods offered, in their order; a code list narrows them (19).
Statement payment_methods(const QString& payment_list = QString());
// Document types in list form (register " / " title); a code list narrows them (20).
Statement document_types(const QString& outbound_list = QString());
// All users, in database order (21).
Statement users();
// Units of measure, the whole table.
Statement units();

// Appending one row with the given columns, all bound.
Statement insert_row(const QString& table, const QStringList& columns, const db::Params& values);

// Columns a table must have for the kiosk to open it; empty for tables it does not check.
QStringList required_columns(const QString& table);
// Throws db::Error naming the first listed column the table lacks; extra columns are fine.
void check_columns(db::Connection& connection, const QString& table);

}  // namespace statements
}  // namespace park
