#pragma once
// Tables the program adds beside a database's own, for databases made before them: looked for by
// name, and created when missing by whoever may. An account without the right to add tables (or
// a database that refuses) leaves the program to carry on without the table.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace db {

bool hasTable(Executor& ex, const QString& name);

// True when the table is there afterwards: it was, `statements` made it, or another program made
// it meanwhile. Otherwise `refused` gets the database's reason and the result is false.
bool ensureTable(Executor& ex, const QString& name, const QStringList& statements,
                 const std::function<void(const QString&)>& refused);

}  // namespace db
