#include "park/tariff_calc.h"

#include "common/kelvotools.h"
#include "park/page_formats.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>

namespace tariff {

namespace {

constexpr long long kMinutesPerDay = 1440;
constexpr long long kMsPerDay = 86400000LL;

// Stays are measured on the wall clock, as the kiosk shows it: a day always has 1440 minutes,
// whatever the daylight-saving rules do to the real elapsed time.
long long wall_ms(const QDateTime& t) {
    return t.date().toJulianDay() * kMsPerDay + t.time().msecsSinceStartOfDay();
}

long long floor_div(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Minutes S, S+1', ... that are not later than E.
long long minute_steps(const QDateTime& start, const QDateTime& end) {
    long long diff = wall_ms(end) - wall_ms(start);
    return diff < 0 ? 0 : diff / 60000 + 1;
}

// Weekday digit of the tariff: 1 Sunday ... 7 Saturday.
QChar weekday_digit(const QDate& d) {
    return QChar('0' + d.dayOfWeek() % 7 + 1);
}

// The weekday digits of a rule as a lookup by Julian day.
class WeekdayMask {
  public:
    explicit WeekdayMask(const QString& digits) {
        // Julian day 0 was a Monday: digit 2.
        for (int i = 0; i < 7; ++i) on_[i] = digits.contains(QChar('0' + (i + 1) % 7 + 1));
    }
    bool on(long long julianDay) const { return on_[((julianDay % 7) + 7) % 7]; }

  private:
    bool on_[7] = {};
};

int read_time(const QString& text) {
    const std::optional<int> h = whole_number(field_of(text, 1, ':').trimmed());
    const std::optional<int> m = whole_number(field_of(text, 2, ':').trimmed());
    if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59)
        throw BadTime("'" + text.toStdString() + "' is not a valid time (hh:mm)");
    return *h * 60 + *m;
}

double read_amount(const QString& text) {
    try {
        return text_to_float(text);
    } catch (const std::exception&) {
        return 0;  // a lone decimal mark reads as nothing, the calculation goes on
    }
}

QDateTime wall(const QDateTime& t) {
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

// Minute-of-day intervals inside a rule's window for minutes that start `offset` past the
// whole minute. With an offset, the minute that begins at the window's end (or at 23:59 in an
// over-midnight window) lies past the bound and is outside.
struct Window {
    int lo[2], hi[2];
    int parts = 0;
    Window(const Rule& r, bool offset) {
        int o = offset ? 1 : 0;
        if (r.fromMinute <= r.toMinute) {
            add(r.fromMinute, r.toMinute - o);
        } else {
            add(r.fromMinute, 1439 - o);
            add(0, r.toMinute - o);
        }
    }
    void add(int a, int b) {
        if (a > b) return;
        lo[parts] = a;
        hi[parts] = b;
        ++parts;
    }
    long long count(long long a, long long b) const {
        long long n = 0;
        for (int i = 0; i < parts; ++i)
            n += std::max(0LL, std::min<long long>(b, hi[i]) - std::max<long long>(a, lo[i]) + 1);
        return n;
    }
    bool contains(int minute) const { return count(minute, minute) > 0; }
};

}  // namespace

QStringList tariff_lines(const QString& notes) {
    QString text = notes;
    text.replace("\r\n", "\n").replace('\r', '\n');
    if (text.isEmpty()) return {};
    QStringList lines = text.split('\n');
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

Rule parse_rule(const QString& line) {
    Rule r;
    r.maxMinutes = text_to_int(field_of(line, 1, '|'));
    r.price = read_amount(field_of(line, 2, '|'));
    r.from = field_of(line, 3, '|');
    r.to = field_of(line, 4, '|');
    r.weekdays = field_of(line, 5, '|');
    QString once = field_of(line, 6, '|');
    r.once = is_blank(once) ? -1 : read_amount(once);
    r.allHours = is_blank(r.from) || is_blank(r.to) || is_blank(r.weekdays);
    if (!r.allHours) {
        r.fromMinute = read_time(r.from);
        r.toMinute = read_time(r.to);
    }
    return r;
}

std::vector<Rule> parse_rules(const QString& notes) {
    std::vector<Rule> rules;
    for (const QString& line : tariff_lines(notes)) rules.push_back(parse_rule(line));
    return rules;
}

std::vector<Period> count_periods(const Rule& rule, const QDateTime& start, const QDateTime& end) {
    std::vector<Period> periods(1);
    const long long n = minute_steps(start, end);
    if (n == 0) return periods;
    if (rule.allHours) {
        periods[0].minutes = n;
        return periods;
    }
    const long long t0 =
        start.date().toJulianDay() * kMinutesPerDay + start.time().hour() * 60 + start.time().minute();
    const long long t1 = t0 + n - 1;
    const bool offset = start.time().second() != 0 || start.time().msec() != 0;
    const Window window(rule, offset);
    const bool midnightInside = window.contains(0);
    const WeekdayMask counts(rule.weekdays);

    // Day d's part runs from its 00:01 to the next day's 00:00: the midnight minute is the last
    // one of a period, and the period ends there when anything was counted.
    const long long dayFirst = floor_div(t0 - 1, kMinutesPerDay);
    const long long dayLast = floor_div(t1 - 1, kMinutesPerDay);
    periods.reserve(static_cast<std::size_t>(dayLast - dayFirst + 2));
    for (long long d = dayFirst; d <= dayLast; ++d) {
        const long long base = d * kMinutesPerDay;
        long long counted = 0;
        long long last = 0;  // Julian day of the last counted minute
        const long long lo = std::max(t0, base + 1), hi = std::min(t1, base + 1439);
        if (lo <= hi && counts.on(d)) {
            counted = window.count(lo - base, hi - base);
            last = d;
        }
        const long long midnight = base + kMinutesPerDay;
        const bool midnightInStay = midnight >= t0 && midnight <= t1;
        if (midnightInStay && midnightInside && counts.on(d + 1)) {
            ++counted;
            last = d + 1;
        }
        if (counted > 0) {
            periods.back().minutes += counted;
            periods.back().date = QDate::fromJulianDay(last);
        }
        if (midnightInStay && periods.back().minutes > 0) periods.emplace_back();
    }
    return periods;
}

std::vector<Period> walk_periods(const Rule& rule, const QDateTime& start, const QDateTime& end) {
    std::vector<Period> periods(1);
    std::size_t k = 0;
    const QDateTime e = wall(end);
    const QTime from = rule.allHours ? QTime() : QTime(rule.fromMinute / 60, rule.fromMinute % 60);
    const QTime to = rule.allHours ? QTime() : QTime(rule.toMinute / 60, rule.toMinute % 60);
    for (QDateTime m = wall(start); m <= e; m = m.addSecs(60)) {
        if (rule.allHours) {
            ++periods[k].minutes;
            continue;
        }
        const QDate day = m.date();
        const QDateTime s(day, from, Qt::UTC), t(day, to, Qt::UTC);
        const QDateTime dayStart(day, QTime(0, 0), Qt::UTC), dayLast(day, QTime(23, 59), Qt::UTC);
        const bool inside =
            (s <= m && m <= t) || (s > t && ((s <= m && m <= dayLast) || (dayStart <= m && m <= t)));
        if (inside && rule.weekdays.contains(weekday_digit(day))) {
            ++periods[k].minutes;
            periods[k].date = day;
        }
        if (periods[k].minutes > 0 && m.time().hour() == 0 && m.time().minute() == 0) {
            ++k;
            periods.emplace_back();
        }
    }
    return periods;
}

namespace {

// The end of an analysis line: the minutes, and the same as days:hours:minutes.
QString minutes_text(long long minutes) {
    return QString::number(minutes) + QStringLiteral("' (") + minutes_to_dhm(minutes) + u')';
}

QString analysis_line(const QString& date, bool once, const QString& money, const QString& caption,
                      const QString& minutes) {
    const QLatin1StringView separator(once ? ":* " : ": ");
    QString line;
    line.reserve(date.size() + separator.size() + money.size() + caption.size() + minutes.size() + 2);
    line.append(date).append(separator).append(money).append(u' ').append(caption).append(u' ').append(
        minutes);
    return line;
}

// The analysis lines of a cost up to kAnalysisLines; the charges past them are counted and
// summed into one last line.
class Analysis {
  public:
    explicit Analysis(Cost& cost) : cost_(cost) {}
    bool full() const { return cost_.analysis.size() >= kAnalysisLines; }
    void charged(double amount) {
        ++more_;
        amount_ += amount;
    }
    void finish() {
        if (more_ > 0)
            cost_.analysis << QStringLiteral("... και %1 ακόμη χρεώσεις: %2")
                                  .arg(more_)
                                  .arg(format_number(1, 2, true, amount_));
    }

  private:
    Cost& cost_;
    long long more_ = 0;
    double amount_ = 0;
};

// Only the date is shown: no time zone needs asking about the day's start.
QString date_text(const QDate& date) {
    return date.isValid() ? format_date_time(QDateTime(date, QTime(0, 0), Qt::UTC), park::kDayDate)
                          : QString();
}

// The charging as it reads: every period's key is built and looked for anywhere in the text of
// the keys charged so far.
Cost text_key_cost(const std::vector<Rule>& rules, const QDateTime& start, const QDateTime& end,
                   const QString& durationCaption, Counting counting) {
    Cost cost;
    Analysis analysis(cost);
    QString charged;
    for (const Rule& rule : rules) {
        const std::vector<Period> periods = counting == Counting::Arithmetic ? count_periods(rule, start, end)
                                                                             : walk_periods(rule, start, end);
        for (std::size_t j = periods.size(); j-- > 0;) {
            const Period& p = periods[j];
            const QString date = date_text(p.date);
            const QString key = "*" + rule.from + "|" + rule.to + "|" + rule.weekdays + "|" + date + "*";
            if (charged.contains(key)) continue;
            if (p.minutes <= 0 || p.minutes > rule.maxMinutes) continue;
            const bool once = rule.hasOnce() && j == 0;
            const double amount = once ? rule.once : rule.price;
            if (analysis.full())
                analysis.charged(amount);
            else
                cost.analysis << analysis_line(date, once, format_number(1, 2, true, amount), durationCaption,
                                               minutes_text(p.minutes));
            cost.total += amount;
            charged += key;
        }
    }
    analysis.finish();
    return cost;
}

// The same charging with the texts made only for charged periods. A key can only match a whole
// key when no rule text holds a "*" (fields never hold "|"), so a key is the rule's texts,
// shared by rules with equal texts, and the period's day.
Cost fast_cost(const std::vector<Rule>& rules, const QDateTime& start, const QDateTime& end,
               const QString& durationCaption) {
    Cost cost;
    Analysis analysis(cost);
    std::vector<int> group(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        group[i] = static_cast<int>(i);
        for (std::size_t k = 0; k < i; ++k) {
            if (rules[k].from == rules[i].from && rules[k].to == rules[i].to &&
                rules[k].weekdays == rules[i].weekdays) {
                group[i] = group[k];
                break;
            }
        }
    }
    // Days are kept by their place from the stay's first day; slot 0 is the empty date text of
    // an all-hours rule. A counted minute's day never lies outside the stay's days.
    const long long firstDay = start.date().toJulianDay();
    const std::size_t daySlots =
        static_cast<std::size_t>(std::max(0LL, end.date().toJulianDay() - firstDay) + 2);
    std::vector<std::vector<bool>> charged(rules.size());
    std::vector<QString> dates(daySlots);
    std::unordered_map<long long, QString> minutes;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Rule& rule = rules[i];
        const std::vector<Period> periods = count_periods(rule, start, end);
        QString price, once;  // money texts, made when first needed
        for (std::size_t j = periods.size(); j-- > 0;) {
            const Period& p = periods[j];
            if (p.minutes <= 0 || p.minutes > rule.maxMinutes) continue;
            const std::size_t slot = p.date.isValid() ? std::size_t(p.date.toJulianDay() - firstDay + 1) : 0;
            std::vector<bool>& seen = charged[group[i]];
            if (seen.empty()) seen.resize(daySlots);
            if (seen[slot]) continue;
            seen[slot] = true;
            const bool isOnce = rule.hasOnce() && j == 0;
            const double amount = isOnce ? rule.once : rule.price;
            cost.total += amount;
            if (analysis.full()) {
                analysis.charged(amount);
                continue;
            }
            QString& money = isOnce ? once : price;
            if (money.isNull()) money = format_number(1, 2, true, amount);
            if (slot > 0 && dates[slot].isNull()) dates[slot] = date_text(p.date);
            auto counted = minutes.find(p.minutes);
            if (counted == minutes.end()) counted = minutes.emplace(p.minutes, minutes_text(p.minutes)).first;
            cost.analysis << analysis_line(dates[slot], isOnce, money, durationCaption, counted->second);
        }
    }
    analysis.finish();
    return cost;
}

}  // namespace

Cost total_cost(const std::vector<Rule>& rules, const QDateTime& start, const QDateTime& end,
                const QString& durationCaption, Counting counting) {
    bool starInTexts = false;
    for (const Rule& r : rules)
        starInTexts = starInTexts || r.from.contains('*') || r.to.contains('*') || r.weekdays.contains('*');
    // A "*" in a text lets one key match inside others: only the text keys answer that. The
    // minute walk always charges by them, as the reference for the day-by-day count.
    if (counting == Counting::MinuteWalk || starInTexts)
        return text_key_cost(rules, start, end, durationCaption, counting);
    return fast_cost(rules, start, end, durationCaption);
}

long long wall_minutes(const QDateTime& entry, const QDateTime& now) {
    return floor_div(wall_ms(now) - wall_ms(entry), 60000);
}

Cost item_price(const PriceInput& in) {
    if (in.fromSubscription) return {};
    if (in.lianikh != 0 || !in.entry.isValid()) return {(in.fpaT / 100 + 1) * in.lianikh, {}};
    const std::vector<Rule> rules = parse_rules(in.notes);
    if (rules.empty()) return {0, {}, true};
    // The stay starts at its entry minute: the seconds of the entry time are not counted.
    const QDateTime entry(in.entry.date(), QTime(in.entry.time().hour(), in.entry.time().minute()),
                          in.entry.timeSpec());
    Cost cost = total_cost(rules, entry, in.now, in.durationCaption);
    cost.uncovered = cost.analysis.isEmpty();  // every charged period writes a line
    return cost;
}

QString marked_price(const QString& amount, bool uncovered) {
    return uncovered ? amount + QStringLiteral(" (εκτός τιμοκαταλόγου)") : amount;
}

SaleLine sale_line(double curprice, double lianikh, double fpaT, const QDateTime& entry,
                   const QDateTime& exit) {
    SaleLine line;
    if (curprice != 0 && !(lianikh > 0)) {
        // Hours from the whole minutes of the stay. A stay of less than a minute was still
        // charged for its entry minute, so it counts as one minute rather than dividing by zero.
        long long minutes = std::llabs(wall_ms(exit) - wall_ms(entry)) / 60000;
        line.posothta = static_cast<double>(std::max(minutes, 1LL)) / 60.0;
        line.timh = (curprice * 100 / (fpaT + 100)) / line.posothta;
    } else {
        line.timh = lianikh;
        line.posothta = 1;
    }
    line.net = line.timh * line.posothta;
    line.gross = line.net + fpaT * line.net / 100;
    return line;
}

}  // namespace tariff
