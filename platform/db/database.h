#pragma once
// A small RAII layer over the Firebird OO API. The client library is loaded with dlopen, so a
// setting can name another file. A location without a host is opened embedded.
// This layer knows nothing of the program that uses it.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace db {

// A Firebird error, with Firebird's own message text and its first error code.
struct Error : std::runtime_error {
    Error(const std::string& message, long firstCode = 0) : std::runtime_error(message), code(firstCode) {}
    long code;
    std::vector<long> codes;       // every error code of the status, the first one included
    int64_t otherTransaction = 0;  // the transaction a conflict was with, when the status names it
    // isc_update_conflict / isc_deadlock: the other transaction changed the row and ended, so the
    // row is free now and the work is worth repeating. Never true for a lock wait that ran out.
    bool isUpdateConflict() const;
    bool isConnectionLost() const;  // isc_network_error, isc_lost_db_connection, shutdown
    // The row is still held by a transaction that did not end: the lock wait ran out
    // (isc_lock_timeout) or a no-wait transaction met it (isc_lock_conflict).
    bool isLockTimeout() const;
};

// A write that gave up waiting: for a row another transaction holds, for its turn among this
// process's writers, or for conflicts that did not stop within the policy's total wait. It keeps
// the codes of the error that ended the wait, if any.
struct Busy : Error {
    using Error::Error;
};

// How writes wait for rows that other transactions hold; the one statement of the retry policy.
// - A statement waits at most lockTimeout for a held row. When that runs out the write gives up:
//   the holder has not ended, so waiting again would only wait again (and, with the turn taken,
//   make every other writer of the process wait too).
// - An update conflict or deadlock (the holder changed the row and ended) is repeated at once,
//   in a fresh transaction or by repeating the one statement, at most `attempts` runs. Against
//   another program writing document after document conflicts come every few milliseconds,
//   so the count is only a backstop: the total wait is the bound that counts.
// - Everything together, the turn included, ends totalWait after the write began (the last lock
//   wait is shortened to fit); a write that reaches it fails with Busy.
struct WaitPolicy {
    std::chrono::seconds lockTimeout{3};
    std::chrono::milliseconds totalWait{8000};
    int attempts = 1000;
    // Writers of this process that name the same turn take turns (one unit of work at a time,
    // first come first served): a writer that has just committed would otherwise win a hot row
    // again and again while the others collect conflicts. Writers of different turns run side by
    // side, so the disk writes of their commits overlap. Empty: no turn.
    QString turn{};
};

struct ConnectParams {
    QString library;  // client library file; empty: libfbclient.so.2
    QString host;     // empty: embedded (Engine12 provider)
    int port = 3050;
    QString file;  // database file path
    QString user = "SYSDBA";
    QString password;
    QString charset = "UTF8";
};

// One text per database and login: connections with equal parameters share what is kept by it.
QString targetKey(const ConnectParams& params);

// A bound parameter or a column value. A missing value is SQL NULL.
using Value = std::variant<std::monostate, int64_t, double, QString, QDateTime>;
using Params = std::vector<Value>;

// One fetched row; columns are read by (result) name, as the statement spells them (an exact
// match first, then one in any letter case, since unquoted names come back in capitals).
class Row {
  public:
    Row(std::shared_ptr<const QStringList> names, std::vector<Value> values);
    bool has(const QString& column) const;
    bool isNull(const QString& column) const;            // throws Error for an unknown column
    int64_t toInt(const QString& column) const;          // NULL gives 0
    double toDouble(const QString& column) const;        // NULL gives 0
    QString toText(const QString& column) const;         // NULL gives ""; memos (text blobs) too
    QDateTime toTimestamp(const QString& column) const;  // to the millisecond; NULL gives invalid
    const Value& value(const QString& column) const;
    const QStringList& names() const { return *names_; }

  private:
    std::shared_ptr<const QStringList> names_;
    std::vector<Value> values_;
};

// A statement text with the values of its "?" parameters, in order.
struct Statement {
    QString sql;
    Params params;
};

struct Result {
    QStringList columns;
    std::vector<Row> rows;
    bool empty() const { return rows.empty(); }
};

// What runs statements: a connection (each statement auto-committed) or a unit of work.
class Executor {
  public:
    virtual ~Executor() = default;
    virtual Result query(const QString& sql, const Params& params = {}) = 0;
    virtual int execute(const QString& sql, const Params& params = {}) = 0;  // affected rows
    Result query(const Statement& s) { return query(s.sql, s.params); }
    int execute(const Statement& s) { return execute(s.sql, s.params); }
    // Whether a statement that failed with e may simply run again here (a failed statement undoes
    // only itself): inside a unit of work, for an update conflict while its wait policy allows.
    virtual bool mayRepeat(const Error& e) const;
};

class Transaction;
class AttachmentPool;

// Runs statements on an attachment taken for each call, or for a whole unit of work, and given
// back after. Not shared between threads.
class Connection : public Executor {
  public:
    // With an attachment of its own, kept between calls. Throws Error.
    static std::unique_ptr<Connection> open(const ConnectParams& params);
    // On the pool's attachments (AttachmentPool::shared for the process's one). Throws Error
    // when the database cannot be attached.
    static std::unique_ptr<Connection> open(std::shared_ptr<AttachmentPool> pool);
    ~Connection() override;

    using Executor::execute;
    using Executor::query;
    Result query(const QString& sql, const Params& params = {}) override;
    int execute(const QString& sql, const Params& params = {}) override;

    // Runs work in one transaction and commits it; rolls back and rethrows on any exception.
    // Waits and repeats as the policy says; throws Busy when it gives up waiting.
    void unitOfWork(const std::function<void(Executor&)>& work, const WaitPolicy& policy = {});

    // Columns of a table (from the system tables), for the open-time column check.
    QStringList tableColumns(const QString& table);

    // Called with every statement text and its parameters before it runs (the statement
    // monitor); pass nullptr to stop.
    void setMonitor(std::function<void(const QString& sql, const Params& params)> monitor);

  private:
    Connection();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend class Transaction;
};

// Text of a value for the statement monitor and error messages.
QString describe(const Value& v);

}  // namespace db
