/*
 * Parses a service's notes into rules once, then prices a fixed set of sample stays from each
 * sample entry time. Within one entry time the stays run from shortest to longest, and each price
 * is compared with the highest one before it. Totals are counted in full, while only a few cases
 * are written out as sentences. No state is kept between calls.
 */
#include "office/tariff_check.h"

#include "office/day_text.h"
#include "park/tariff_calc.h"

#include <QDateTime>

#include <array>
#include <vector>

namespace office {

namespace {

// Entry times through a week: the small hours, a morning, noon, an evening, late night, and a
// weekend noon. Times in UTC, so no clock change moves a stay.
std::vector<QDateTime> entry_times() {
    std::vector<QDateTime> out;
    // A Monday and the Saturday of the same week. The tariff view's text says 7 entry times and 31
    // days, so a change to these samples must be made there too.
    const QDate monday(2026, 3, 2), saturday(2026, 3, 7);
    for (const QTime& t :
         {QTime(0, 0), QTime(1, 0), QTime(7, 30), QTime(12, 0), QTime(19, 30), QTime(23, 30)})
        out.emplace_back(monday, t, Qt::UTC);
    out.emplace_back(saturday, QTime(12, 0), Qt::UTC);
    return out;
}

// Every minute of the first two days and an hour, where day parts meet, then every quarter hour.
std::vector<long long> stay_minutes() {
    // The order must stay ascending, because check_tariff takes a later element for a later exit.
    // It gives 2940 single minutes and 2780 quarter hours, 5720 stays, so seven entry times make
    // 40040 pricings per service.
    std::vector<long long> out;
    for (long long m = 1; m <= 2 * 1440 + 60; ++m) out.push_back(m);
    for (long long m = 2 * 1440 + 75; m <= 31 * 1440; m += 15) out.push_back(m);
    return out;
}

QString moment(const QDateTime& t) {
    static const std::array<const char*, 7> days{"Δευ", "Τρι", "Τετ", "Πεμ", "Παρ", "Σαβ", "Κυρ"};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus one; the date must be
    // valid.
    return QString::fromUtf8(days[t.date().dayOfWeek() - 1]) + ' ' +
           t.toString(QStringLiteral("dd/MM hh:mm"));
}

constexpr int kExamples = 3;  // of each kind, per service

}  // namespace

TariffCheck check_tariff(const QString& service, const QString& notes,
                         const std::function<QString(double)>& money) {
    TariffCheck check;
    std::vector<tariff::Rule> rules;
    try {
        rules = tariff::parse_rules(notes);
    } catch (const tariff::BadTime& e) {
        check.unreadable = true;
        check.findings << QStringLiteral("%1: ο τιμοκατάλογος δεν διαβάζεται (%2).").arg(service, e.what());
        return check;
    }
    if (rules.empty()) {
        // Here 1 only marks that stays are uncovered; none has been counted.
        check.uncovered = 1;
        check.findings
            << QStringLiteral("%1: δεν έχει γραμμές τιμοκαταλόγου· κάθε παραμονή χρεώνεται 0.").arg(service);
        return check;
    }
    const std::vector<long long> stays = stay_minutes();
    int cheaper_shown = 0, uncovered_shown = 0;
    for (const QDateTime& entry : entry_times()) {
        // Below any price of zero or more, so a first stay that costs 0 already becomes the
        // highest.
        double highest = -1;
        long long highest_at = 0;
        bool cheaper_here = false, uncovered_here = false;
        for (long long minutes : stays) {
            const QDateTime exit = entry.addSecs(minutes * 60);
            const tariff::Cost cost = tariff::total_cost(rules, entry, exit, QString());
            // An empty analysis, not a price of 0, marks a stay as uncovered. The stay still goes
            // through the price comparison below, so it can count in both totals.
            if (cost.analysis.isEmpty()) {
                ++check.uncovered;
                // At most one example per entry time, so that the few shown come from different
                // hours.
                if (!uncovered_here && uncovered_shown < kExamples) {
                    check.findings << QStringLiteral(
                                          "%1: είσοδος %2, παραμονή %3 (έξοδος %4): καμία γραμμή δεν "
                                          "την καλύπτει, χρεώνεται %5.")
                                          .arg(service, moment(entry), duration_text(minutes), moment(exit),
                                               money(cost.total));
                    ++uncovered_shown;
                }
                uncovered_here = true;
            }
            // Compared with the highest price so far, not with the stay just before. Prices of 5,
            // 8, 6, 7 count two cheaper exits, 6 and 7, but write one example, 8 against 6. An
            // equal price is not counted.
            if (cost.total < highest) {
                ++check.cheaper_later;
                if (!cheaper_here && cheaper_shown < kExamples) {
                    const QDateTime earlier = entry.addSecs(highest_at * 60);
                    check.findings << QStringLiteral(
                                          "%1: είσοδος %2, έξοδος %3 (%4) κοστίζει %5, αλλά η "
                                          "μεταγενέστερη έξοδος %6 (%7) κοστίζει %8.")
                                          .arg(service, moment(entry), moment(earlier),
                                               duration_text(highest_at), money(highest), moment(exit),
                                               duration_text(minutes), money(cost.total));
                    ++cheaper_shown;
                }
                cheaper_here = true;
            }
            // Strictly greater, so highest_at stays at the first exit that reached the price.
            if (cost.total > highest) {
                highest = cost.total;
                highest_at = minutes;
            }
        }
    }
    // The total is added only when it says more than the examples: 3 found and 3 shown add
    // nothing, 40 found and 3 shown add a line with 40.
    if (check.cheaper_later > cheaper_shown)
        check.findings << QStringLiteral("%1: συνολικά %2 έξοδοι κοστίζουν λιγότερο από μια προηγούμενη.")
                              .arg(service)
                              .arg(check.cheaper_later);
    if (check.uncovered > uncovered_shown)
        check.findings << QStringLiteral("%1: συνολικά %2 παραμονές δεν καλύπτονται από καμία γραμμή.")
                              .arg(service)
                              .arg(check.uncovered);
    return check;
}

}  // namespace office
