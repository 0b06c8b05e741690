#pragma once
// The tariff check of the office page: each time-priced service walked over stays from a minute to
// 31 days from several entry times, to show an operator, before a customer sees it, where a later
// exit costs less than an earlier one and which stays no tariff line covers (charged nothing).
// The prices are the kiosk's own; the check only reads them.

#include <QString>
#include <QStringList>

#include <functional>

namespace office {

struct TariffCheck {
    QStringList findings;   // plain Greek sentences, a few examples of each kind per service
    int cheaper_later = 0;  // stays after which a longer one costs less
    int uncovered = 0;      // stays no line covers
    bool unreadable = false;
};

// The check of one service's tariff (its notes). money writes an amount as the page shows it.
TariffCheck check_tariff(const QString& service, const QString& notes,
                         const std::function<QString(double)>& money);

}  // namespace office
