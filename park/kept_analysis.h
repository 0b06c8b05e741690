#pragma once
// The price analysis a sale or cancellation printed, kept beside its document in a table of its
// own, so a receipt printed again says what the first one said. The table is added to a database
// made before it existed; nothing else reads it, and no other table changes.

#include "platform/db/database.h"

#include <QString>

#include <functional>
#include <optional>

namespace park::kept_analysis {

// The table and its two columns: the document's key (pvlhseis.Aa) and the analysis text.
inline constexpr char kTable[] = "price_analyses";

// Whether the database has the table; adds it when missing. False (the analysis then stays
// unkept, as before the table existed) when it cannot be added, e.g. for an account without the
// right to; log receives why.
bool ensure_table(db::Connection& connection, const std::function<void(const QString&)>& log);

// Keeps the analysis of document documentId (inside the document's own unit of work).
void keep(db::Executor& ex, int documentId, const QString& analysis);

// The analysis kept with document documentId; nullopt for a document written without one (or a
// database without the table).
std::optional<QString> read(db::Executor& ex, int documentId);

}  // namespace park::kept_analysis
