#pragma once
// A parking database made for one test suite in a temporary folder, by scripts/create-db.sh,
// opened embedded. Other suites may use it too (library db_test_support).

#include "platform/db/database.h"

#include <QTemporaryDir>

#include <memory>

namespace dbtest {

struct ScratchDatabase {
    QTemporaryDir dir;
    QString file;
    db::ConnectParams params() const;  // embedded, SYSDBA
    std::unique_ptr<db::Connection> open() const { return db::Connection::open(params()); }
};

// Gives this process a lock folder of its own when the shared one belongs to someone else.
void useOwnLockFolderIfNeeded();

// Creates the database: the schema alone, or the schema with the demo data. Throws on failure.
std::unique_ptr<ScratchDatabase> makeScratchDatabase(bool withDemo);

// Runs scripts/create-db.sh with the given arguments; returns its exit code and output.
int runCreateDb(const QStringList& args, QString* output = nullptr);
// Runs a script of scripts/ the same way.
int runScript(const QString& script, const QStringList& args, QString* output = nullptr);

}  // namespace dbtest
