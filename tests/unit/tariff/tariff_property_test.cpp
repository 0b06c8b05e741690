// The day-by-day count against the minute walk on many random tariffs and stays.
// The seed is printed; TARIFF_SEED repeats a run.

#include "common/kelvotools.h"
#include "park/tariff_calc.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Pads both parts to two digits, so minute 485 becomes "08:05"; callers stay within 0 to 1439.
QString hhmm(int minute) {
    return QString::asprintf("%02d:%02d", minute / 60, minute % 60);
}

// All draws come from one generator, so a case depends on the seed and on every draw before it.
// Adding, removing or reordering a draw changes the cases that a known seed gives.
class RandomTariffs {
  public:
    explicit RandomTariffs(unsigned seed) : rng_(seed) {}

    // Both ends are included. The C++ standard leaves the distribution's algorithm open, so
    // another standard library may give other cases for the same seed.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }

    // Half of the draws favour the edges: midnight, 23:59 and a full hour get one sixth each.
    int minute_of_day() {
        switch (uniform(0, 5)) {
            case 0:
                return 0;
            case 1:
                return 1439;
            case 2:
                return uniform(0, 23) * 60;
            default:
                return uniform(0, 1439);
        }
    }

    QString tariff() {
        QStringList lines;
        QString window;
        const int rules = uniform(1, 4);
        for (int i = 0; i < rules; ++i) {
            const int maxMinutes = std::vector<int>{1, 30, 60, 181, 420, 601, 1440, 100000}[uniform(0, 7)];
            const QString price = QString::number(uniform(1, 900) / 100.0);
            const QString once = chance(25) ? QString::number(uniform(0, 500) / 100.0) : QString();
            // The first rule cannot take this branch, as there is no window to repeat yet.
            if (i > 0 && chance(35)) {
                // A tier of the window before it: same texts, so shared charging keys.
            } else if (chance(20)) {
                window = "||";
            } else {
                const int from = minute_of_day();
                // Equal ends make a window of one minute; a start later than the end makes one
                // over midnight.
                const int to = chance(15) ? from : minute_of_day();
                QString days;
                for (char d = '1'; d <= '7'; ++d)
                    if (chance(60)) days += QChar(d);
                // All seven digits fail with a chance of 0.4^7, about 0.16 %. A blank weekdays
                // field would turn the window into an all-hours rule.
                if (days.isEmpty()) days = QString(QChar('1' + uniform(0, 6)));
                window = hhmm(from) + "|" + hhmm(to) + "|" + days;
            }
            lines << QString::number(maxMinutes) + "|" + price + "|" + window + "|" + once;
        }
        return lines.join('\n');
    }

    std::pair<QDateTime, QDateTime> stay() {
        const QDate day = QDate(2024, 1, 1).addDays(uniform(0, 900));
        QTime time(uniform(0, 23), uniform(0, 59), chance(30) ? uniform(1, 59) : 0);
        if (chance(10)) time = QTime(0, 0);
        if (chance(10)) time = QTime(23, 59);
        // UTC has no clock changes, so the minutes added below are the same minutes on the clock.
        const QDateTime start(day, time, Qt::UTC);
        long long minutes;
        // Of the stays, 40 % last up to 3 hours, 30 % up to 3 days, 22 % up to 20 days and 8 %
        // from 100 to 120 days.
        const int kind = uniform(1, 100);
        if (kind <= 40)
            minutes = uniform(0, 180);
        else if (kind <= 70)
            minutes = uniform(0, 3 * 1440);
        else if (kind <= 92)
            minutes = uniform(0, 20 * 1440);
        else
            minutes = uniform(100 * 1440, 120 * 1440);
        return {start, start.addSecs(minutes * 60 + uniform(0, 59))};
    }

  private:
    std::mt19937 rng_;
};

TEST(TariffProperty, DayByDayCountEqualsMinuteWalk) {
    RegionalSettings rs;
    rs.decimalSeparator = ',';
    rs.currencySymbol = QStringLiteral("€");
    rs.currencyAfter = true;
    rs.dateSeparator = '/';
    rs.timeSeparator = ':';
    rs.shortDateFormat = "dd/mm/yyyy";
    rs.longTimeFormat = "hh:nn:ss";
    set_regional_settings(rs);

    unsigned seed = 20250303;
    // Text that is not a number reads as 0, which then is the seed.
    if (const char* env = std::getenv("TARIFF_SEED"))
        seed = static_cast<unsigned>(std::strtoul(env, nullptr, 10));
    std::printf("tariff property seed: %u (set TARIFF_SEED to repeat)\n", seed);
    RandomTariffs random(seed);

    for (int i = 0; i < 300; ++i) {
        const QString notes = random.tariff();
        const auto [start, end] = random.stay();
        SCOPED_TRACE(QString("case %1: %2 -> %3\n%4")
                         .arg(i)
                         .arg(start.toString(Qt::ISODate), end.toString(Qt::ISODate), notes)
                         .toStdString());
        const auto rules = tariff::parse_rules(notes);
        // Periods are compared rule by rule first, so a miscount shows before tiers and shared
        // keys can hide it. ASSERT ends the whole test at the first difference.
        for (const tariff::Rule& rule : rules)
            ASSERT_EQ(tariff::count_periods(rule, start, end), tariff::walk_periods(rule, start, end));
        const auto counted = tariff::total_cost(rules, start, end, "D:");
        const auto walked = tariff::total_cost(rules, start, end, "D:", tariff::Counting::MinuteWalk);
        ASSERT_EQ(counted.analysis, walked.analysis);
        ASSERT_EQ(counted.total, walked.total);
    }
}

}  // namespace
