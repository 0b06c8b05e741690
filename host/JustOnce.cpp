/*
 * Builds the key that identifies an installation's running copy and claims it by listening on a
 * local socket of that name, so a second listen on the same name fails.
 */
#include "host/JustOnce.h"

#include <QCryptographicHash>

namespace host {

QString instance_key(const QString& programFile, const QString& title, const QString& seventhArgument) {
    QString key = programFile + title + seventhArgument;
    for (const QChar c :
         {QChar(' '), QChar('/'), QChar('\\'), QChar(':'), QChar('-'), QChar('('), QChar(')')})
        key.remove(c);
    return key;
}

QString JustOnce::socketName() const {
    // A socket address holds 107 bytes; a deep installation folder gives a longer key.
    const QByteArray utf8 = key_.toUtf8();
    // Counted in UTF-8 bytes, as Greek letters take two; the hashed form is 75 bytes long.
    if (utf8.size() <= 90) return key_;
    return QStringLiteral("ornis-park-") +
           QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex());
}

bool JustOnce::Enable() {
    server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    return server_.listen(socketName());
}

}  // namespace host
