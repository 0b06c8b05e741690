#pragma once
// What a backup of the books must hold, and the check that it does: the document counters, the
// number of documents and the newest document, read from the live database just before and just
// after the backup and from its restored copy.

#include "platform/db/database.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>

namespace park::backups {

// The newest document (the highest key) with the fields a reader of the books would check.
struct NewestDocument {
    int64_t id = 0;  // 0: no documents
    int64_t type = 0;
    QString series;
    int64_t number = 0;
    QString plate;
    QDateTime time;
    double total = 0;
    bool operator==(const NewestDocument&) const = default;
};

struct BookFacts {
    std::map<int64_t, int64_t> counters;  // document type -> the number its next document gets
    int64_t documents = 0;
    NewestDocument newest;
};

// Reads the facts of one database.
BookFacts read_book_facts(db::Executor& database);
// The document of a key, as NewestDocument holds it; id 0 when there is none.
NewestDocument read_document(db::Executor& database, int64_t id);

// The backup was read between `before` and `after` (both read from the live database, documents
// may be written meanwhile), so each of its counters and its number of documents lie between
// theirs, and the newest document of `before` is in it unchanged. `backups_newest_live` is the
// live database's document under the key of the backup's newest one: it must be the same.
// Empty when the backup proves; otherwise what is wrong, in words for the log.
QString disproof(const BookFacts& before, const BookFacts& backup, const BookFacts& after,
                 const NewestDocument& before_newest_in_backup, const NewestDocument& backups_newest_live);

}  // namespace park::backups
