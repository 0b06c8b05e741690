#pragma once
// Regional settings of a Greek system, pinned for the tests that format numbers and dates.

#include "common/kelvotools.h"

inline RegionalSettings greek_regional() {
    RegionalSettings rs;
    rs.decimalSeparator = QChar(',');
    rs.currencySymbol = QString::fromUtf8("€");
    rs.currencyAfter = true;
    rs.dateSeparator = QChar('/');
    rs.timeSeparator = QChar(':');
    rs.shortDateFormat = QStringLiteral("d/m/yyyy");
    rs.longTimeFormat = QStringLiteral("h:nn:ss");
    return rs;
}
