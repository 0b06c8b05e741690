#pragma once
// One running copy per instance key: a local socket name in the abstract namespace, which the
// kernel frees when the process ends, however it ends.

#include <QLocalServer>
#include <QString>

namespace host {

// Program path + application title + seventh argument, without " ", "/", "\", ":", "-", "(", ")".
QString instance_key(const QString& programFile, const QString& title, const QString& seventhArgument);

class JustOnce {
  public:
    explicit JustOnce(QString key) : key_(std::move(key)) {}
    // Takes the instance's name; false when another process holds it or it cannot be taken.
    bool Enable();
    const QString& key() const { return key_; }
    // The socket name used for the key (a long key is hashed to fit a socket address).
    QString socketName() const;

  private:
    QString key_;
    QLocalServer server_;
};

}  // namespace host
