/*
 * Reads a few telling figures from a database's books and decides whether a backup agrees with the
 * live database. read_book_facts() and read_document() work on any executor, so the live database
 * and the restored copy go through the same queries. disproof() touches no database: it compares
 * what was read and returns the objections as text, empty when there are none.
 */
#include "park/backup_proof.h"

#include <QStringList>

namespace park::backups {

namespace {

// Shared by both document queries, because document_of() reads these columns by name.
const QString kDocumentColumns =
    QStringLiteral(R"("Aa", "Parastatiko", "Seira", "Ariumospar", "Pinakida", "Hmeromhnia", "synolo_")");

NewestDocument document_of(const db::Result& r) {
    NewestDocument d;
    // No row gives a default document, so one missing from a database shows up as a difference in
    // disproof().
    if (r.empty()) return d;
    const db::Row& row = r.rows.front();
    d.id = row.toInt("Aa");
    d.type = row.toInt("Parastatiko");
    d.series = row.toText("Seira");
    d.number = row.toInt("Ariumospar");
    d.plate = row.toText("Pinakida");
    d.time = row.toTimestamp("Hmeromhnia");
    d.total = row.toDouble("synolo_");
    return d;
}

QString describe(const NewestDocument& d) {
    if (d.id == 0) return QStringLiteral("none");
    return QStringLiteral("key %1 type %2 %3#%4 plate %5 at %6 total %7")
        .arg(d.id)
        .arg(d.type)
        .arg(d.series)
        .arg(d.number)
        .arg(d.plate, d.time.toString(Qt::ISODateWithMs))
        .arg(d.total, 0, 'f', 2);
}

}  // namespace

BookFacts read_book_facts(db::Executor& database) {
    BookFacts facts;
    for (const db::Row& row : database.query(QStringLiteral(R"(select "Aa", "Ariumos" from "eidhpar")")).rows)
        facts.counters[row.toInt("Aa")] = row.toInt("Ariumos");
    facts.documents =
        database.query(QStringLiteral(R"(select count(*) as n from "pvlhseis")")).rows.at(0).toInt("n");
    // Newest means the highest "Aa", not the latest date.
    facts.newest = document_of(database.query(
        QStringLiteral(R"(select first 1 %1 from "pvlhseis" order by "Aa" desc)").arg(kDocumentColumns)));
    return facts;
}

NewestDocument read_document(db::Executor& database, int64_t id) {
    return document_of(database.query(
        QStringLiteral(R"(select %1 from "pvlhseis" where "Aa" = ?)").arg(kDocumentColumns), {id}));
}

// The backup shows the books at some moment between the two live readings, so counters and the
// document count are held to a range, not to equality. The two documents must match exactly.
QString disproof(const BookFacts& before, const BookFacts& backup, const BookFacts& after,
                 const NewestDocument& before_newest_in_backup, const NewestDocument& backups_newest_live) {
    QStringList wrong;
    for (const auto& [type, live_before] : before.counters) {
        const auto held = backup.counters.find(type);
        const auto live_after = after.counters.find(type);
        if (held == backup.counters.end()) {
            // With a counter at 100 before and 103 after, the backup may hold 100 to 103; 99 or
            // 104 is an objection. If the type is gone from the later reading, only the lower
            // bound applies, and the message shows -1 for it.
            wrong << QStringLiteral("document type %1 is missing").arg(type);
        } else if (held->second < live_before ||
                   (live_after != after.counters.end() && held->second > live_after->second)) {
            wrong << QStringLiteral(
                         "the counter of document type %1 is %2, the database's was %3 before and %4 after")
                         .arg(type)
                         .arg(held->second)
                         .arg(live_before)
                         .arg(live_after != after.counters.end() ? live_after->second : -1);
        }
    }
    // The loop walks only the types known before the backup; a type that only the backup has is
    // caught by this count.
    if (backup.counters.size() != before.counters.size())
        wrong << QStringLiteral("%1 document types instead of %2")
                     .arg(backup.counters.size())
                     .arg(before.counters.size());
    if (backup.documents < before.documents || backup.documents > after.documents)
        wrong << QStringLiteral("%1 documents, the database had %2 before and %3 after")
                     .arg(backup.documents)
                     .arg(before.documents)
                     .arg(after.documents);
    if (before_newest_in_backup != before.newest)
        wrong << QStringLiteral("the newest document before the backup (%1) is held as %2")
                     .arg(describe(before.newest), describe(before_newest_in_backup));
    if (backup.newest != backups_newest_live)
        wrong << QStringLiteral("its newest document (%1) is in the database as %2")
                     .arg(describe(backup.newest), describe(backups_newest_live));
    // Objections are gathered rather than stopping at the first, so the log names them together.
    // make_backup() takes an empty text as proof.
    return wrong.join(QStringLiteral("; "));
}

}  // namespace park::backups
