#pragma once
// The accountant's CSV: UTF-8 with a byte-order mark, ";" between fields, "," as the decimal
// mark, CR LF line ends; a field that holds ";", a quote or a line break is quoted, and a text
// that a spreadsheet would run as a formula is quoted behind an apostrophe, so it stays text.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace office {

QByteArray csv_file(const std::vector<QStringList>& rows);
// An amount with two decimals and "," as the mark, no grouping: 1234,50.
QString csv_amount(double value);

}  // namespace office
