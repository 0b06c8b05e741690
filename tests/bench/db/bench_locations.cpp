/*
 * Supplies the databases that benchmarks run against and opens raw Firebird attachments to them.
 * locations() yields connection parameters, and attachRaw() turns such parameters into a parameter
 * block and a target string.
 */
#include "tests/bench/db/bench_locations.h"

#include "tests/integration/db/scratch_database.h"

namespace bench {

std::vector<Location> locations() {
    std::vector<Location> all;
    // Kept for the whole run: every figure writes into the same copy.
    static auto* demo = dbtest::makeScratchDatabase(true).release();
    all.push_back({"embedded", demo->params()});
    // The server entry is added only when its file is named in the environment; a port that is
    // unset or not a number reads as 0.
    if (!qEnvironmentVariableIsEmpty("ORNIS_FB_SERVER_FILE")) {
        db::ConnectParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = qEnvironmentVariableIntValue("ORNIS_FB_SERVER_PORT");
        p.file = qEnvironmentVariable("ORNIS_FB_SERVER_FILE");
        p.password = qEnvironmentVariable("ORNIS_FB_SERVER_PASSWORD");
        all.push_back({"server", p});
    }
    return all;
}

Firebird::IAttachment* attachRaw(const db::detail::Client& client, Firebird::ThrowStatusWrapper& st,
                                 const db::ConnectParams& where) {
    Firebird::IXpbBuilder* dpb = client.util->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, where.user.toUtf8().constData());
    if (!where.password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, where.password.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    // Without a host, only the engine provider is allowed, so the file is opened inside this
    // process.
    if (where.host.isEmpty()) dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
    const QString target = where.host.isEmpty()
                               ? where.file
                               : where.host + u'/' + QString::number(where.port) + u':' + where.file;
    Firebird::IAttachment* att = client.provider->attachDatabase(
        &st, target.toUtf8().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    // The builder owns the buffer passed to attachDatabase, so it is disposed of only after that
    // call.
    dpb->dispose();
    return att;
}

}  // namespace bench
