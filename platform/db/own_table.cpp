/*
 * Looks a table up in the catalogue and runs the creating statements only when it is missing.
 */
#include "platform/db/own_table.h"

namespace db {

bool hasTable(Executor& ex, const QString& name) {
    return !ex.query(QStringLiteral("select 1 as n from rdb$relations where rdb$relation_name = ?"), {name})
                .empty();
}

bool ensureTable(Executor& ex, const QString& name, const QStringList& statements,
                 const std::function<void(const QString&)>& refused) {
    if (hasTable(ex, name)) return true;
    try {
        for (const QString& sql : statements) ex.execute(sql);
    } catch (const Error& e) {
        // Another program may have made the table between the check and our statement, so a
        // failure counts only if it is still missing.
        if (hasTable(ex, name)) return true;
        if (refused) refused(QString::fromStdString(e.what()));
        return false;
    }
    return hasTable(ex, name);
}

}  // namespace db
