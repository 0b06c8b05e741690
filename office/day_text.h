#pragma once
// Days as the office page reads and writes them: the day an operator types for the takings
// (day/month/year, a year of four digits or of two, 20yy as the Greek short date writes it; never a
// year of the first century), and durations with their days in words.

#include <QDate>
#include <QString>

#include <optional>

namespace office {

// The day of "20/03/2026" or "20/03/26"; nullopt for anything else (a year of one or three
// digits, other separators, a day that does not exist).
std::optional<QDate> read_day(const QString& text);

// A duration in whole minutes as "hh:mm", with the days before it in words: "1 ημ. 13:00" rather
// than "01:13:00", which reads as an hour and thirteen minutes.
QString duration_text(long long minutes);

// A line of the kiosk's price analysis as the office page shows it: the duration it ends with,
// "90' (00:01:30)", written "90' (01:30)", and a day "2220' (1 ημ. 13:00)". Any other line is
// shown as it is. The receipt keeps the kiosk's own text.
QString analysis_in_words(const QString& line);

}  // namespace office
