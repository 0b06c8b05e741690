#pragma once
// The optimizer chooses its plans by each index's selectivity, which Firebird works out when the
// index is made and then only when asked. Indexes made on empty tables keep a selectivity of
// nothing, and as the tables grow a join can come to scan a whole table instead of following an
// index; asking again from time to time keeps the plans right.

#include "platform/db/database.h"

namespace db {

// Works out the selectivity of every index of the database's own tables again. Returns how many
// indexes it did; throws Error when the database refuses (an account that may not).
int refreshIndexStatistics(Connection& connection);

}  // namespace db
