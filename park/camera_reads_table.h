#pragma once
// The plate reads of the installation's cameras, kept in a table of their own: when and where a
// car was read, the plate as read, the plate the attendant confirmed and the document it led to.
// The table is added to a database made before it existed; no other table changes.

#include "platform/db/database.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace park::camera_reads {

inline constexpr char kTable[] = "camera_reads";

// Whether the database has the table; adds it when missing. False (reads then go unkept) when it
// cannot be added, e.g. for an account without the right to; log receives why.
bool ensure_table(db::Executor& ex, const std::function<void(const QString&)>& log);

// A car as a camera read it.
struct NewRead {
    QDateTime at;  // when the read arrived
    QString camera, gate, direction;
    QString plate;           // as the camera read it
    double confidence = -1;  // 0..1; negative: the camera gave none
    QString picture;         // the kept picture's file; empty without
};

// Keeps a read; returns its row's id.
std::int64_t add(db::Executor& ex, const NewRead& read);
// A later read of the same car (a camera's update): its plate, confidence and picture replace
// the row's, and the row counts one read more.
void repeat(db::Executor& ex, std::int64_t id, const NewRead& read);
// The attendant confirmed the car and document documentId was written: the row takes the
// document and the plate it was written for. A row that has its document keeps it.
void confirm(db::Executor& ex, std::int64_t id, int documentId);
// Rows read before `before` lose their picture (removed from disk by its retention), and so does
// every row naming one of `removed`.
void forget_pictures(db::Executor& ex, const QDateTime& before, const std::vector<QString>& removed);

// A kept read as the office shows it, with its document's type and number when it has one.
struct KeptRead {
    std::int64_t id = 0;
    QDateTime at;
    QString camera, gate, direction, plate;
    double confidence = -1;
    int reads = 1;
    QString picture;
    QString plate_confirmed;
    int document = 0;  // pvlhseis.Aa; 0: none
    int document_type = 0;
    QString document_series;
    int document_number = 0;
};
// The reads that arrived on `day`, in order of arrival.
std::vector<KeptRead> of_day(db::Executor& ex, const QDate& day);

// Whether `plate` had a stay of the entry type `inbound` open at `at`: entered by then and not
// closed before it.
bool had_open_stay(db::Executor& ex, const QString& plate, int inbound, const QDateTime& at);

}  // namespace park::camera_reads
