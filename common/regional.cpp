#include "common/kelvotools.h"

#include <QLocale>

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace {

// Turns a Qt date or time format into the letters of format_date_time.
QString from_qt_format(const QString& qt) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt.at(i);
        if (c == QChar('\'')) {
            // Quotes are copied along with their text, because tokenize needs them to keep that
            // text literal.
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        // Qt tells month "M" from minute "m" by case, but tokenize ignores case, so minutes become
        // "n": "h:mm:ss AP t" ends as "h:nn:ss" once the dropped letters' blanks are trimmed.
        switch (c.unicode()) {
            case 'M':
                out += QChar('m');
                break;
            case 'm':
                out += QChar('n');
                break;
            case 'H':
                out += QChar('h');
                break;
            case 'A':
            case 'a':
            case 'P':
            case 'p':
            case 't':
                break;  // no 12-hour clock or zone here
            default:
                out += c;
        }
    }
    return out.trimmed();
}

// "d/M/yy" gives "/", while "d MMM yyyy" has only letters and blanks and gives the fallback.
QChar first_separator(const QString& format, QChar fallback) {
    bool quoted = false;
    for (QChar c : format) {
        if (c == QChar('\'')) quoted = !quoted;
        // A blank only pads a spelled-out date ("5 Mar 2025" of the C locale); it is never the
        // separator of a numeric date, so the usual one stands in.
        if (!quoted && !c.isLetter() && c != QChar('\'') && !c.isSpace()) return c;
    }
    return fallback;
}

}  // namespace

RegionalSettings regional_settings_from(const QLocale& locale) {
    RegionalSettings rs;
    const QString point = locale.decimalPoint();
    rs.decimalSeparator = point.isEmpty() ? QChar('.') : point.at(0);
    rs.currencySymbol = locale.currencySymbol();
    // A formatted sample shows on which side the symbol stands: in "1,00 €" the digit is at 0 and
    // the symbol at 5, so it comes after.
    const QString sample = locale.toCurrencyString(1.0);
    // An empty symbol would be found at 0, hence the explicit -1.
    const qsizetype symbolAt = rs.currencySymbol.isEmpty() ? -1 : sample.indexOf(rs.currencySymbol);
    const qsizetype digitAt = sample.indexOf(locale.toString(1));
    rs.currencyAfter = symbolAt >= 0 && digitAt >= 0 && symbolAt > digitAt;
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    const QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    rs.dateSeparator = first_separator(dateFormat, QChar('/'));
    rs.timeSeparator = first_separator(timeFormat, QChar(':'));
    rs.shortDateFormat = from_qt_format(dateFormat);
    rs.longTimeFormat = from_qt_format(timeFormat);
    return rs;
}

QLocale regional_locale() {
    const QLocale system = QLocale::system();
    // A process started without a locale (a service, cron, a bare shell) runs in C/POSIX, whose
    // formats are nobody's: this system is Greek. A locale the machine does set is kept.
    if (system.language() == QLocale::C) return QLocale(QLocale::Greek, QLocale::Greece);
    return system;
}

namespace {

struct Store {
    std::shared_mutex mutex;
    RegionalSettings settings = regional_settings_from(regional_locale());
    // Moves whenever the settings do, so a text made under the old ones is not handed out again.
    std::atomic<std::uint64_t> generation{0};
};

Store& store() {
    // Built on the first call, once even when several threads arrive together.
    static Store s;
    return s;
}

}  // namespace

RegionalSettings regional_settings() {
    Store& s = store();
    std::shared_lock lock(s.mutex);
    // The copy is made while the lock is held, so a caller never sees half-replaced settings.
    return s.settings;
}

void refresh_regional_settings() {
    set_regional_settings(regional_settings_from(regional_locale()));
}

void set_regional_settings(const RegionalSettings& settings) {
    Store& s = store();
    std::unique_lock lock(s.mutex);
    if (s.settings == settings) return;
    s.settings = settings;
    s.generation.fetch_add(1, std::memory_order_release);
}

namespace {

// One piece of a pattern: a run of one letter, a separator or literal text.
struct Token {
    QChar letter;  // lower-case letter, or null for literal text
    int count = 0;
    QString literal;
};

// Splits a pattern into tokens in order; "hh:mm" becomes h×2, the time separator and n×2.
QList<Token> tokenize(const QString& pattern) {
    QList<Token> tokens;
    const RegionalSettings rs = regional_settings();
    QChar lastLetter;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QChar('\'') || c == QChar('"')) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            const qsizetype stop = end < 0 ? pattern.size() : end;
            tokens.append({QChar(), 0, pattern.mid(i + 1, stop - i - 1)});
            i = stop + 1;
            continue;
        }
        const QChar lower = c.toLower();
        if (QStringLiteral("dmyhnsz").contains(lower)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern.at(j).toLower() == lower) ++j;
            QChar letter = lower;
            // "m" is minutes when the last letter run was hours, whatever literals lie between. In
            // "hh:mm dd/mm" the first "mm" is minutes and the second, after "d", the month.
            if (letter == QChar('m') && lastLetter == QChar('h')) letter = QChar('n');
            tokens.append({letter, static_cast<int>(j - i), QString()});
            lastLetter = letter;
            i = j;
            continue;
        }
        QString text(c);
        if (c == QChar('/')) text = rs.dateSeparator;
        if (c == QChar(':')) text = rs.timeSeparator;
        tokens.append({QChar(), 0, text});
        ++i;
    }
    return tokens;
}

// Pads with zeros on the left but never cuts: 7 at width 2 gives "07", 123 stays "123".
QString padded(int value, int width) {
    return QString::number(value).rightJustified(width, QChar('0'));
}

}  // namespace

QString format_date_time(const QDateTime& when, const QString& pattern) {
    const QDate d = when.date();
    const QTime t = when.time();
    QString out;
    for (const Token& token : tokenize(pattern)) {
        if (token.letter.isNull()) {
            out += token.literal;
            continue;
        }
        // Runs longer than two count as two, so "mmm" gives "03" for March, not a name.
        const int two = token.count >= 2 ? 2 : 1;
        switch (token.letter.unicode()) {
            case 'd':
                out += padded(d.day(), two);
                break;
            case 'm':
                out += padded(d.month(), two);
                break;
            case 'y':
                out += token.count <= 2 ? padded(d.year() % 100, 2) : padded(d.year(), 4);
                break;
            case 'h':
                out += padded(t.hour(), two);
                break;
            case 'n':
                out += padded(t.minute(), two);
                break;
            case 's':
                out += padded(t.second(), two);
                break;
            case 'z':
                out += padded(t.msec(), token.count >= 3 ? 3 : 1);
                break;
        }
    }
    return out;
}

QString format_current_second(const QString& pattern) {
    struct Made {
        qint64 second = -1;
        std::uint64_t generation = 0;
        QString pattern;
        QString text;
    };
    thread_local Made made;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    const std::uint64_t generation = store().generation.load(std::memory_order_acquire);
    if (second != made.second || generation != made.generation || pattern != made.pattern) {
        made.text = format_date_time(QDateTime::fromSecsSinceEpoch(second), pattern);
        made.second = second;
        made.generation = generation;
        made.pattern = pattern;
    }
    return made.text;
}

// Reads text strictly by the pattern; a mismatch, leftover text or an impossible date or time
// gives an invalid QDateTime.
QDateTime parse_date_time(const QString& text, const QString& pattern) {
    // -1 marks a date part that was not read; time parts left out stay 0, so a date alone means
    // midnight.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0, msec = 0;
    qsizetype pos = 0;
    for (const Token& token : tokenize(pattern)) {
        if (token.letter.isNull()) {
            if (!text.mid(pos).startsWith(token.literal)) return QDateTime();
            pos += token.literal.size();
            continue;
        }
        // The letter count limits digits only for years: both "d" and "dd" accept "5" or "15".
        const int maxDigits = token.letter == QChar('y')   ? (token.count <= 2 ? 2 : 4)
                              : token.letter == QChar('z') ? 3
                                                           : 2;
        qsizetype end = pos;
        // isDigit also accepts digits of other scripts; the bound of 128 keeps to ASCII.
        while (end < text.size() && end - pos < maxDigits && text.at(end).isDigit() &&
               text.at(end).unicode() < 128)
            ++end;
        if (end == pos) return QDateTime();
        const int value = text.mid(pos, end - pos).toInt();
        pos = end;
        switch (token.letter.unicode()) {
            case 'd':
                day = value;
                break;
            case 'm':
                month = value;
                break;
            case 'y':
                // Two-digit years belong to this century: "25" becomes 2025.
                year = token.count <= 2 ? 2000 + value : value;
                break;
            case 'h':
                hour = value;
                break;
            case 'n':
                minute = value;
                break;
            case 's':
                second = value;
                break;
            case 'z':
                msec = value;
                break;
        }
    }
    if (pos != text.size()) return QDateTime();
    QDate date = QDate::currentDate();
    // A pattern without date letters, such as "hh:mm", keeps today's date.
    if (year >= 0 || month >= 0 || day >= 0) date = QDate(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid()) return QDateTime();
    return QDateTime(date, time);
}
