/*
 * Parses the day an operator types and words durations for display; analysis_in_words passes the
 * minutes it finds to duration_text, so a price line and a plain duration read alike.
 */
#include "office/day_text.h"

#include <QRegularExpression>

namespace office {

std::optional<QDate> read_day(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{2}|[0-9]{4})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    int year = match.captured(3).toInt();
    // Only a two-digit year is shifted, so 26 becomes 2026.
    if (match.capturedLength(3) == 2) year += 2000;
    const QDate day(year, match.captured(2).toInt(), match.captured(1).toInt());
    if (!day.isValid()) return std::nullopt;
    return day;
}

QString duration_text(long long minutes) {
    if (minutes < 0) minutes = 0;
    // 2220 minutes split into 1 day and 780 minutes, which is 13:00.
    const long long days = minutes / 1440, rest = minutes % 1440;
    const QString time = QStringLiteral("%1:%2")
                             .arg(rest / 60, 2, 10, QLatin1Char('0'))
                             .arg(rest % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QStringLiteral("%1 ημ. ").arg(days) + time : time;
}

QString analysis_in_words(const QString& line) {
    // The minutes counted are read, not the days:hours:minutes after them.
    static const QRegularExpression duration(
        QStringLiteral("(?<![0-9])([0-9]{1,18})' \\([0-9]{2,}:[0-9]{2}:[0-9]{2}\\)$"));
    // Up to 18 digits match, so the conversion to long long can't overflow.
    const QRegularExpressionMatch match = duration.match(line);
    if (!match.hasMatch()) return line;
    return line.left(match.capturedStart()) + match.captured(1) + QStringLiteral("' (") +
           duration_text(match.captured(1).toLongLong()) + u')';
}

}  // namespace office
