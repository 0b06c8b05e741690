/*
 * Backs up a Firebird database into a file on this computer and restores such a file into a new
 * database, both through the server's service manager. Each job attaches to the service, starts an
 * action described by a parameter block, and then reads the service's output to its end. That
 * reading is also the waiting: starting an action does not tell how it ended, so a job may be
 * called done only after the output is drained. Failures come out as exceptions.
 */
#include "platform/db/backup_service.h"

#include "platform/db/handles.h"
#include "platform/db/opening.h"

#include <QFile>

#include <ibase.h>
#include <unistd.h>

#include <vector>

namespace db {

using detail::call;
using detail::Client;
using Firebird::IService;
using Firebird::IXpbBuilder;
using Firebird::ThrowStatusWrapper;

namespace {

using ServiceHandle = detail::Handle<IService, detail::ending::Detach>;

// The service manager of the database's server, or of the engine in this process.
ServiceHandle attachServices(const Client& client, const ConnectParams& params) {
    const QString name = detail::serverPath(params, QStringLiteral("service_mgr"));
    return call(client, [&](ThrowStatusWrapper* st) {
        detail::XpbBuilder spb(client, client.util->getXpbBuilder(st, IXpbBuilder::SPB_ATTACH, nullptr, 0));
        spb->insertString(st, isc_spb_user_name, params.user.toUtf8().constData());
        // An empty password is left out of the block altogether instead of being sent as an empty
        // string.
        if (!params.password.isEmpty())
            spb->insertString(st, isc_spb_password, params.password.toUtf8().constData());
        // As for a database: a local name must not go through a server.
        if (detail::embedded(params)) spb->insertString(st, isc_spb_config, "Providers=Engine12");
        return ServiceHandle(
            client, client.provider->attachServiceManager(st, name.toUtf8().constData(),
                                                          spb->getBufferLength(st), spb->getBuffer(st)));
    });
}

// Lengths arrive as two bytes, low byte first, whatever the byte order of this machine: 44 then 1
// gives 44 + 1 * 256 = 300.
unsigned readLength(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

// Reads the service's output until it ends, handing each piece to `take`. The engine answers
// an error of the running utility (gbak) through the status of a query.
template <class Take>
void drainOutput(const Client& client, IService* service, Take&& take) {
    const unsigned char receive[] = {isc_info_svc_to_eof};
    // Holds one answer at a time; longer output comes in further rounds of the loop, so the size
    // limits a piece and not the whole backup.
    std::vector<unsigned char> buffer(32768);
    for (;;) {
        call(client, [&](ThrowStatusWrapper* st) {
            service->query(st, 0, nullptr, sizeof receive, receive, static_cast<unsigned>(buffer.size()),
                           buffer.data());
        });
        const unsigned char* p = buffer.data();
        // This is the end of the buffer, not of the answer: the answer ends at isc_info_end, and
        // bytes behind that may be left from an earlier round.
        const unsigned char* end = p + buffer.size();
        bool finished = false;
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            if (item == isc_info_svc_to_eof) {
                if (end - p < 2) throw Error("the service's answer was cut short");
                const unsigned length = readLength(p);
                p += 2;
                // Compares the room left with the length before moving p, so a wrong length cannot
                // lead the read past the buffer.
                if (static_cast<unsigned>(end - p) < length)
                    throw Error("the service's answer was cut short");
                // Also called with length 0, as in the last answer, so `take` must put up with an
                // empty piece.
                take(reinterpret_cast<const char*>(p), length);
                p += length;
                // Only an empty piece directly followed by the end mark finishes the output. An
                // empty piece followed by a time-out or not-ready mark means the utility is still
                // working, and the service is asked again.
                if (length == 0 && p < end && *p == isc_info_end) finished = true;
            } else if (item == isc_info_truncated || item == isc_info_data_not_ready ||
                       item == isc_info_svc_timeout) {
                // These marks carry no length or data, so one byte is skipped and the next query
                // fetches what is still to come.
                continue;
            } else {
                throw Error("the service answered an item this layer does not read (" + std::to_string(item) +
                            ")");
            }
        }
        if (finished) return;
    }
}

// `fill` runs inside the same call as the start, so an error while building the block is reported
// like one from the service. The start returns while the utility is still running; the caller must
// drain the output afterwards.
void startAction(const Client& client, IService* service,
                 const std::function<void(ThrowStatusWrapper*, IXpbBuilder*)>& fill) {
    call(client, [&](ThrowStatusWrapper* st) {
        detail::XpbBuilder spb(client, client.util->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0));
        fill(st, spb.get());
        service->start(st, spb->getBufferLength(st), spb->getBuffer(st));
    });
}

}  // namespace

void backupDatabase(const ConnectParams& params, const QString& backupFile) {
    const Client& client = detail::loadClient(params.library);
    // Opened before the service is attached, so a path that cannot be written fails before the
    // server begins any work. Only a normal return means a complete backup: an exception leaves
    // the file as far as it got.
    QFile out(backupFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error("cannot write the backup file " + backupFile.toStdString() + ": " +
                    out.errorString().toStdString());
    ServiceHandle service = attachServices(client, params);
    startAction(client, service.get(), [&](ThrowStatusWrapper* st, IXpbBuilder* spb) {
        spb->insertTag(st, isc_action_svc_backup);
        spb->insertString(st, isc_spb_dbname, params.file.toUtf8().constData());
        // "stdout": the file's bytes come back through the service's output, to this computer.
        spb->insertString(st, isc_spb_bkp_file, "stdout");
        // Old record versions are left to the database's own sweep: the backup only reads.
        spb->insertInt(st, isc_spb_options, isc_spb_bkp_no_garbage_collect);
    });
    qint64 written = 0;
    drainOutput(client, service.get(), [&](const char* data, unsigned length) {
        if (length == 0) return;
        if (out.write(data, length) != qint64(length))
            throw Error("cannot write the backup file " + backupFile.toStdString() + ": " +
                        out.errorString().toStdString());
        written += length;
    });
    service.reset();
    // The flush hands Qt's buffer to the system and fsync then waits for the disk, in that order,
    // as fsync knows nothing of bytes Qt still holds.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw Error("cannot write the backup file " + backupFile.toStdString() +
                    " to the disk: " + out.errorString().toStdString());
    out.close();
    if (written == 0) throw Error("the backup of " + params.file.toStdString() + " came back empty");
}

void restoreDatabase(const QString& library, const QString& backupFile, const QString& databaseFile) {
    const Client& client = detail::loadClient(library);
    // Only the library is filled in, so the caller's choice of a server or user plays no part.
    // Both paths are opened by the engine that does the restore, not by this function.
    ConnectParams local;
    local.library = library;
    ServiceHandle service = attachServices(client, local);
    startAction(client, service.get(), [&](ThrowStatusWrapper* st, IXpbBuilder* spb) {
        spb->insertTag(st, isc_action_svc_restore);
        spb->insertString(st, isc_spb_bkp_file, backupFile.toUtf8().constData());
        spb->insertString(st, isc_spb_dbname, databaseFile.toUtf8().constData());
        // With the create option Firebird refuses to restore over a database file that already
        // exists.
        spb->insertInt(st, isc_spb_options, isc_spb_res_create);
    });
    QByteArray said;
    drainOutput(client, service.get(), [&](const char* data, unsigned length) { said.append(data, length); });
    service.reset();
    // Without the verbose switch the restore says nothing unless something went wrong.
    if (!said.trimmed().isEmpty())
        throw Error("the restore of " + backupFile.toStdString() +
                    " failed: " + said.trimmed().toStdString());
}

}  // namespace db
