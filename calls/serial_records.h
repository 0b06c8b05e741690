#pragma once
// Splits the character stream of a serial caller-ID box into calls.

#include <QString>
#include <QStringList>

namespace calls {

// Records of a serial caller-ID box: the text before each "=". Of a record only its first line
// counts, after blanks and control characters around the whole record are cut; a first line of
// fewer than 10 characters is no call. Text without its "=" yet waits for the next feed.
class SerialRecords {
  public:
    // Returns the first lines of the calls completed by these characters, in order.
    QStringList feed(const QString& chars);
    const QString& pending() const { return pending_; }

  private:
    QString pending_;
};

}  // namespace calls
