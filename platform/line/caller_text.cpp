/*
 * Turns raw caller names and numbers into display text, one character at a time.
 */
#include "platform/line/caller_text.h"

namespace line {

QString formatName(const QString& name) {
    QString out = name.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter()) c = c.toUpper();
        start = (c == QLatin1Char(' '));
    }
    return out;
}

// 5551234 gives 555-123-4***, and 123456789012 gives 123-456-789012; an empty number stays empty
// instead of becoming a row of stars.
QString maskNumber(const QString& number) {
    static const QString mask = QStringLiteral("000-000-0000");
    if (number.isEmpty()) return number;
    QString out;
    qsizetype next = 0;
    for (QChar m : mask) {
        if (m != QLatin1Char('0')) {
            out += m;
            continue;
        }
        out += next < number.size() ? number.at(next++) : QLatin1Char('*');
    }
    return out + number.mid(next);
}

}  // namespace line
