/*
 * Stores and reads back one analysis text per document in a separate table. Only ensure_table
 * creates the table, so it has to succeed before keep is used, whereas read copes without it.
 */
#include "park/kept_analysis.h"

#include "platform/db/own_table.h"

namespace park::kept_analysis {

bool ensure_table(db::Connection& connection, const std::function<void(const QString&)>& log) {
    // No foreign key: the back office may remove documents, and this table must never stop it.
    return db::ensureTable(connection, QString::fromLatin1(kTable),
                           {QStringLiteral(R"(create table "%1" ()"
                                           R"("aapar" integer not null primary key, )"
                                           R"("analysis" blob sub_type text))")
                                .arg(QString::fromLatin1(kTable))},
                           [&](const QString& why) {
                               if (log) log(QStringLiteral("park: price analyses are not kept: ") + why);
                           });
}

// The document key is the primary key and this is a plain insert, so a second analysis for the
// same document is refused rather than replacing the first.
void keep(db::Executor& ex, int documentId, const QString& analysis) {
    ex.execute(QStringLiteral(R"(insert into "%1" ("aapar", "analysis") values (?, ?))")
                   .arg(QString::fromLatin1(kTable)),
               {int64_t(documentId), analysis});
}

std::optional<QString> read(db::Executor& ex, int documentId) {
    // Checked on each call, because ensure_table may have failed and the select below needs the
    // table to exist.
    if (!db::hasTable(ex, QString::fromLatin1(kTable))) return std::nullopt;
    const db::Result kept = ex.query(
        QStringLiteral(R"(select "analysis" from "%1" where "aapar" = ?)").arg(QString::fromLatin1(kTable)),
        {int64_t(documentId)});
    if (kept.empty()) return std::nullopt;
    return kept.rows.front().toText("analysis");
}

}  // namespace park::kept_analysis
