#pragma once
// How the kiosk and the office write moments and prices on their pages, so that both pages show
// one stay alike. The patterns are format_date_time's (the regional date and time separators).

#include <QString>

namespace park {

inline const QString kListTime = QStringLiteral("dd/mm/yyyy hh:nn");      // an entry in a list or field
inline const QString kClockTime = QStringLiteral("dd/mm/yyyy hh:nn:ss");  // the page's clock, an exit
inline const QString kDayDate = QStringLiteral("dd/mm/yyyy");             // a day

// A price as the gate's service list shows it: as many decimals as Dekadika_m gives (at most 15),
// rounded half away from zero as the printouts round the same amount. The price is taken as
// written to 15 significant digits first: 2.50 at 13% VAT computes to a hair below 2.825 and must
// show 2.83, as the receipt's total does.
QString price_text(double value, int decimals);

}  // namespace park
