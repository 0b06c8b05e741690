/*
 * Gathers characters until "=" closes a record, then keeps its first line if that is long enough.
 * The unfinished rest stays in pending_ between feeds.
 */
#include "calls/serial_records.h"

#include <QRegularExpression>

namespace calls {

namespace {

QString trim_controls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

}  // namespace

QStringList SerialRecords::feed(const QString& chars) {
    static const QRegularExpression line_break(QStringLiteral("\r\n|\r|\n"));
    QStringList calls;
    for (QChar c : chars) {
        if (c != QLatin1Char('=')) {
            pending_ += c;
            continue;
        }
        // Trimming must come before the split: "\r\n0123456789\r\nX=" would otherwise have an
        // empty first line, but now gives "0123456789", just long enough.
        const QString record = trim_controls(pending_);
        pending_.clear();
        if (record.isEmpty()) continue;
        const QString first = record.split(line_break).front();
        if (first.size() >= 10) calls << first;
    }
    return calls;
}

}  // namespace calls
