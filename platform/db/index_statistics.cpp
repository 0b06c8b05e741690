#include "platform/db/index_statistics.h"

namespace db {

int refreshIndexStatistics(Connection& connection) {
    const Result indexes = connection.query(
        QStringLiteral("select trim(rdb$index_name) as \"name\" from rdb$indices "
                       "where coalesce(rdb$system_flag, 0) = 0 and coalesce(rdb$index_inactive, 0) = 0"));
    for (const Row& row : indexes.rows) {
        // The name comes from the catalogue; quoted as an identifier, so it stays one.
        QString name = row.toText("name");
        name.replace(u'"', QStringLiteral("\"\""));
        connection.execute(QStringLiteral("set statistics index \"%1\"").arg(name));
    }
    return static_cast<int>(indexes.rows.size());
}

}  // namespace db
