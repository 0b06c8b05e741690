/*
 * Builds the parameter blocks for attaching and for starting a transaction, and returns each
 * result in an owning handle. An empty host decides both the form of the target string and the
 * engine provider, so the two choices agree. The block builders are handles as well, so an
 * exception thrown part-way disposes of them.
 */
#include "platform/db/opening.h"

#include <algorithm>

namespace db::detail {

using Firebird::IXpbBuilder;
using Firebird::ThrowStatusWrapper;

bool embedded(const ConnectParams& params) {
    return params.host.trimmed().isEmpty();
}

// Host db1, port 3050 and name service_mgr give db1/3050:service_mgr.
QString serverPath(const ConnectParams& params, const QString& name) {
    if (embedded(params)) return name;
    return params.host.trimmed() + u'/' + QString::number(params.port) + u':' + name;
}

AttachmentHandle attachDatabase(const Client& client, const ConnectParams& params) {
    const QString target = serverPath(params, params.file);
    return call(client, [&](ThrowStatusWrapper* st) {
        XpbBuilder dpb(client, client.util->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(st, isc_dpb_user_name, params.user.toUtf8().constData());
        if (!params.password.isEmpty())
            dpb->insertString(st, isc_dpb_password, params.password.toUtf8().constData());
        dpb->insertString(st, isc_dpb_lc_ctype, params.charset.toUtf8().constData());
        dpb->insertInt(st, isc_dpb_sql_dialect, 3);
        // The target is passed as UTF-8 below; without this tag a path with other than ASCII
        // letters could be read in another character set.
        dpb->insertTag(st, isc_dpb_utf8_filename);
        // Without this a local path may quietly go through a server (the loopback provider).
        if (embedded(params)) dpb->insertString(st, isc_dpb_config, "Providers=Engine12");
        return AttachmentHandle(
            client, client.provider->attachDatabase(st, target.toUtf8().constData(), dpb->getBufferLength(st),
                                                    dpb->getBuffer(st)));
    });
}

TransactionHandle startTransaction(const Client& client, Firebird::IAttachment* attachment,
                                   const TransactionOptions& options) {
    return call(client, [&](ThrowStatusWrapper* st) {
        XpbBuilder tpb(client, client.util->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0));
        tpb->insertTag(st, options.readOnly ? isc_tpb_read : isc_tpb_write);
        tpb->insertTag(st, isc_tpb_read_committed);
        tpb->insertTag(st, isc_tpb_rec_version);
        // With no timeout neither tag is written and the engine's default applies, which is to
        // wait without limit. With one, 0 becomes 1 and 40000 becomes 32767.
        if (options.lockTimeout) {
            tpb->insertTag(st, isc_tpb_wait);
            // The engine takes whole seconds, at least one.
            tpb->insertInt(st, isc_tpb_lock_timeout,
                           static_cast<int>(std::clamp<long long>(options.lockTimeout->count(), 1, 32767)));
        }
        return TransactionHandle(
            client, attachment->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st)));
    });
}

}  // namespace db::detail
