#pragma once
// Backups of a database while it is in use, through Firebird's service manager (gbak run by the
// engine): the backup reads one snapshot, so writers go on and the file holds one moment. The
// file is streamed to this computer, for an embedded database and one on a server alike.

#include "platform/db/database.h"

#include <QString>

namespace db {

// Writes a backup of the database into backupFile (created or replaced) on this computer and
// flushes it to the disk. Throws Error when the service refuses or the file cannot be written.
void backupDatabase(const ConnectParams& params, const QString& backupFile);

// Restores a backup file of this computer into a new database file of this computer, with the
// embedded engine of the given client library (empty: the default). Throws Error when the
// backup cannot be read whole or the database cannot be created.
void restoreDatabase(const QString& library, const QString& backupFile, const QString& databaseFile);

}  // namespace db
