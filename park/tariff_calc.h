#pragma once
// Pricing of parking services: the tariff rules written in an item's notes, the cost of a stay
// under them, the price a service shows for the stay at hand and the sale line it becomes.
// Pure functions: no widgets, no database.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace tariff {

// A from or to time that cannot be read as hours and minutes: the calculation stops.
struct BadTime : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One line of a tariff: "max minutes|price|from|to|weekdays|once price".
struct Rule {
    int maxMinutes = 0;
    double price = 0;
    QString from, to, weekdays;  // as written; they make up the charging key
    double once = -1;            // -1: no once price
    bool allHours = false;       // from, to or weekdays blank: every minute counts
    int fromMinute = 0;          // minute of the day of `from` (not for all-hours rules)
    int toMinute = 0;
    bool hasOnce() const { return once != -1; }
};

// The lines of an item's notes as the memo splits them (CR, LF or CR LF; no trailing empty line).
QStringList tariff_lines(const QString& notes);
Rule parse_rule(const QString& line);  // throws BadTime
std::vector<Rule> parse_rules(const QString& notes);

// One charging period of a rule: its counted minutes and the date of its last counted minute
// (invalid while none was counted, and always for an all-hours rule).
struct Period {
    long long minutes = 0;
    QDate date;
    bool operator==(const Period&) const = default;
};

// Counts minutes S, S+1', ... up to E into periods; a period ends at a counted midnight minute.
// count_periods works day by day; walk_periods visits every minute and is kept as the reference.
std::vector<Period> count_periods(const Rule& rule, const QDateTime& start, const QDateTime& end);
std::vector<Period> walk_periods(const Rule& rule, const QDateTime& start, const QDateTime& end);

enum class Counting { Arithmetic, MinuteWalk };

struct Cost {
    double total = 0;
    // One line per charged period, rule by rule, latest period first; past kAnalysisLines the
    // charges are summed into one last line, so the text of a long stay stays small.
    QStringList analysis;
    // A time-priced stay that no tariff line charges (or a tariff without lines): its 0 is a gap
    // in the tariff, not a price. Set by item_price.
    bool uncovered = false;
};
constexpr qsizetype kAnalysisLines = 400;

// The cost of a stay from start to end; durationCaption goes into every analysis line.
Cost total_cost(const std::vector<Rule>& rules, const QDateTime& start, const QDateTime& end,
                const QString& durationCaption, Counting counting = Counting::Arithmetic);

// Whole minutes from entry to now on the wall clock, the clock the tariff counts on: across a
// daylight-saving change they differ from the elapsed time by the hour the clocks moved.
long long wall_minutes(const QDateTime& entry, const QDateTime& now);

// What a service shows as its current price.
struct PriceInput {
    bool fromSubscription = false;
    double lianikh = 0;  // net retail price; 0 for a time-priced service
    double fpaT = 0;     // VAT percent
    QString notes;       // the tariff
    QDateTime entry;     // start of the stay, whole minutes; invalid when no stay is checked out
    QDateTime now;
    QString durationCaption;
};
Cost item_price(const PriceInput& in);
// A price as a list shows it: the amount, marked when no tariff line covers the stay, so the
// attendant and the office see the tariff's gap before a customer does.
QString marked_price(const QString& amount, bool uncovered);

// The one line of an exit document and the totals it gives.
struct SaleLine {
    double posothta = 1;  // hours of the stay, or 1
    double timh = 0;      // net unit price
    double net = 0;       // synolofpa_ and synolonpe_
    double gross = 0;     // synolo_
};
// curprice is the gross price shown for the service; entry and exit are the stay's times.
SaleLine sale_line(double curprice, double lianikh, double fpaT, const QDateTime& entry,
                   const QDateTime& exit);

}  // namespace tariff
