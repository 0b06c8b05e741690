#pragma once
// The drill both backup suites run, on the embedded file and through a server: entries written
// by three writers for as long as a backup runs, and the restored copy's numbering checked.

#include "park/backup_keeper.h"
#include "park/document_writer.h"
#include "platform/db/database.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace backup_drill {

// An entry of the demo's inbound type for the plate.
park::documents::EntryDocument entry(const QString& plate);

struct Run {
    park::backups::BackupOutcome outcome;
    int written_during = 0;  // entries written when the backup ended
    int written = 0;         // entries written in all
    int failed = 0;          // writes that threw
};

// Three writers, each on a connection of its own, write entries whose plates begin with prefix
// from before the backup begins until after it ends.
Run backup_while_writing(const db::ConnectParams& params, const QString& folder, const QString& prefix);

// The backup restored into a file of the folder, opened on the embedded engine.
std::unique_ptr<db::Connection> restore_copy(const QString& backup, const QTemporaryDir& folder);

// The restored entries whose plates begin with prefix are numbered without gap or repeat, up to
// the number before the type's counter.
void expect_numbered_without_gap(db::Connection& restored, const QString& prefix);

}  // namespace backup_drill
