#include "common/kelvotools.h"

#include "common/sysinfo_internal.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// Only the space character counts as blank, so a tab or line break makes the text non-blank; empty
// text is blank.
bool is_blank(const QString& text) {
    for (QChar c : text)
        if (c != QChar(' ')) return false;
    return true;
}

// Fields count from 1, and "a:b" has "b" as field 2. A field past the end gives the same empty
// text as a field that is there but empty.
QString field_of(const QString& text, int n, QChar sep) {
    if (n < 1) return QString();
    QString current;
    int k = 1;
    for (QChar c : text) {
        if (c == sep) {
            if (k == n) return current;
            ++k;
            current.clear();
        } else {
            current.append(c);
        }
    }
    return n > k ? QString() : current;
}

// "a:b" and "a:" both give 2, but text made only of separators gives their number, so ":" is 1 and
// empty text is 0.
int count_fields(const QString& text, QChar sep) {
    int separators = 0;
    bool other = false;
    for (QChar c : text) {
        if (c == sep)
            ++separators;
        else
            other = true;
    }
    return separators + (other ? 1 : 0);
}

int count_text(const QString& text, const QString& part) {
    // An empty part would be found again at the same position without end, since the search moves
    // on by its length.
    if (part.isEmpty()) return 0;
    int count = 0;
    qsizetype from = 0;
    while ((from = text.indexOf(part, from, Qt::CaseInsensitive)) >= 0) {
        ++count;
        from += part.size();
    }
    return count;
}

int text_to_int(const QString& text) {
    if (is_blank(text)) return 0;
    // Digits beyond the 32-bit range saturate rather than wrap.
    long long value = 0;
    const long long limit = std::numeric_limits<int>::max();
    for (QChar c : text) {
        if (c >= QChar('0') && c <= QChar('9')) {
            value = value * 10 + (c.unicode() - '0');
            // Clamping after each digit also keeps the next multiplication far from the 64-bit
            // limit, however long the text is.
            if (value > limit) value = limit;
        }
    }
    // A minus anywhere negates the result: "12-3" gives -123.
    if (text.contains(QChar('-'))) value = -value;
    return static_cast<int>(value);
}

std::optional<int> whole_number(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) ++start;
    const QStringView digits = QStringView(text).mid(start);
    // toInt forgives trailing blanks too; a value that carries them was mistyped.
    if (digits.isEmpty() || digits.back().isSpace()) return std::nullopt;
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

int whole_number_value(const QString& text) {
    if (const std::optional<int> value = whole_number(text)) return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

// Keeps digits and the regional separator only, so signs and letters vanish and the caller must
// restore the sign. Blank text gives empty, other text with nothing to keep gives "0".
QString number_chars(const QString& text) {
    if (is_blank(text)) return QString();
    const QChar dec = regional_settings().decimalSeparator;
    QString kept;
    for (QChar c : text)
        if ((c >= QChar('0') && c <= QChar('9')) || c == dec) kept.append(c);
    return kept.isEmpty() ? QStringLiteral("0") : kept;
}

double text_to_float(const QString& original) {
    if (is_blank(original) || original == QLatin1String(".") || original == QLatin1String(",")) return 0;
    QString text = original;
    const qsizetype cr = text.indexOf(QChar('\r'));
    if (cr >= 0) text.truncate(cr);

    const QChar dec = regional_settings().decimalSeparator;
    QString unified = text;
    // Either mark is accepted as the decimal separator, so "12.5" and "12,5" read the same.
    unified.replace(QChar('.'), dec).replace(QChar(','), dec);
    // Grouped amounts such as "1.234,50" hold two separators after unifying and read as 0.
    if (unified.count(dec) > 1) return 0;
    // Without a separator the integer reader takes over, so such values saturate at the 32-bit
    // limit.
    if (!text.contains(QChar('.')) && !text.contains(QChar(','))) return text_to_int(text);

    QString digits = number_chars(unified);
    if (digits == QString(dec))
        throw ConversionError("'" + original.toStdString() + "' is not a valid number");
    digits.replace(dec, QChar('.'));
    bool ok = false;
    double value = digits.toDouble(&ok);
    if (!ok) throw ConversionError("'" + original.toStdString() + "' is not a valid number");
    return text.contains(QChar('-')) ? -value : value;
}

namespace {

// Fixed notation of a non-negative finite value with `decimals` decimals, rounded half away from
// zero on its shortest exact decimal form, so that amounts such as 1.005 round as written.
QString fixed_digits(double value, int decimals, QChar dec) {
    char expBuf[64];
    std::snprintf(expBuf, sizeof expBuf, "%.14e", value);
    if (std::strtod(expBuf, nullptr) != value) std::snprintf(expBuf, sizeof expBuf, "%.16e", value);

    // expBuf: d.ddddde±XX
    QString mantissa;
    const char* p = expBuf;
    // Collecting digits alone skips the decimal mark, whichever one the C locale printed.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') mantissa.append(QChar(*p));
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;

    // Digits with the decimal point after position pointPos.
    int pointPos = exponent + 1;
    QString digits = mantissa;
    if (pointPos <= 0) {
        // For 0.05 the exponent is -2 and pointPos is -1, so two zeros go in front and the digits
        // read 0.05 with the point after the first.
        digits.prepend(QString(1 - pointPos, QChar('0')));
        pointPos = 1;
    }
    const int wanted = pointPos + decimals;
    // The digit just past the last one kept must exist, because it decides the rounding.
    if (digits.size() < wanted + 1) digits.append(QString(wanted + 1 - digits.size(), QChar('0')));
    const bool roundUp = digits.at(wanted) >= QChar('5');
    digits.truncate(wanted);
    if (roundUp) {
        // The carry runs leftwards through nines: 9.995 with two decimals keeps "999", becomes
        // "000", gains a leading 1 and moves the point, giving 10.00.
        int i = wanted - 1;
        for (; i >= 0; --i) {
            if (digits.at(i) == QChar('9')) {
                digits[i] = QChar('0');
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            digits.prepend(QChar('1'));
            ++pointPos;
        }
    }
    QString intPart = digits.left(pointPos);
    while (intPart.size() > 1 && intPart.startsWith(QChar('0'))) intPart.remove(0, 1);
    if (intPart.isEmpty()) intPart = QStringLiteral("0");
    if (decimals == 0) return intPart;
    return intPart + dec + digits.mid(pointPos);
}

}  // namespace

// The decimals argument also carries the rounding: 100 and up floors to a whole number first, 200
// and up takes the ceiling, and the remainder is the decimals shown. So 102 prints 7.8 as 7 with
// two zero decimals. Negative values are not padded to digits.
QString format_number(int digits, int decimals, bool currency, double value) {
    const RegionalSettings rs = regional_settings();
    int shown = decimals;
    if (decimals >= 200) {
        value = std::ceil(value);
        shown = decimals - 200;
    } else if (decimals >= 100) {
        value = std::floor(value);
        shown = decimals - 100;
    }
    shown = qBound(0, shown, 10);
    digits = qBound(1, digits, 10);

    QString text;
    if (!std::isfinite(value)) {
        text = QString::number(value);
    } else {
        text = fixed_digits(std::fabs(value), shown, rs.decimalSeparator);
        // A value that rounds to zero shows no minus sign.
        const bool zero = std::none_of(text.begin(), text.end(),
                                       [](QChar c) { return c >= QChar('1') && c <= QChar('9'); });
        if (value < 0 && !zero) {
            text.prepend(QChar('-'));
        } else {
            const qsizetype intLen = shown == 0 ? text.size() : text.indexOf(rs.decimalSeparator);
            if (intLen < digits) text.prepend(QString(digits - intLen, QChar('0')));
            // Leading zeros become blanks so that amounts line up on printouts; the units digit
            // and what follows always stay.
            const qsizetype m = text.size() - (shown + 2);
            // With digits 4 and two decimals, 5 is padded to "0005.00" and m is 3, so three zeros
            // turn into blanks and the width stays.
            for (qsizetype i = 0; i < m; ++i) {
                const QChar c = text.at(i);
                if (c >= QChar('1') && c <= QChar('9')) break;
                if (c == QChar('0')) text[i] = QChar(' ');
            }
        }
    }
    if (currency) text = rs.currencyAfter ? text + ' ' + rs.currencySymbol : rs.currencySymbol + ' ' + text;
    return text;
}

QString minutes_to_dhm(long long minutes) {
    if (minutes <= 0) return QStringLiteral("00:00:00");
    const long long days = minutes / 1440;
    // 1500 minutes are 1 day and 25 whole hours less 24, giving "01:01:00".
    const long long hours = minutes / 60 - days * 24;
    const long long mins = minutes % 60;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", days, hours, mins);
}

// Accented vowels and the final sigma first become plain letters, then everything is upper-cased,
// so differently accented spellings compare equal: "Άρης" becomes "ΑΡΗΣ".
QString fold_greek(const QString& text) {
    QString folded;
    folded.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
            case 0x0386:
            case 0x03AC:
                folded.append(QChar(0x03B1));
                break;  // Ά ά -> α
            case 0x0388:
            case 0x03AD:
                folded.append(QChar(0x03B5));
                break;  // Έ έ -> ε
            case 0x0389:
            case 0x03AE:
                folded.append(QChar(0x03B7));
                break;  // Ή ή -> η
            case 0x038A:
            case 0x03AF:
                folded.append(QChar(0x03B9));
                break;  // Ί ί -> ι
            case 0x038E:
            case 0x03CD:
                folded.append(QChar(0x03C5));
                break;  // Ύ ύ -> υ
            case 0x038F:
            case 0x03CE:
                folded.append(QChar(0x03C9));
                break;  // Ώ ώ -> ω
            case 0x03C2:
                folded.append(QChar(0x03C3));
                break;  // ς -> σ
            case 0x038C:
            case 0x03CC:
                folded.append(QChar(0x03BF));
                break;  // Ό ό -> ο
            case 0x03AA:
            case 0x03CA:
                folded.append(QChar(0x0399));
                break;  // Ϊ ϊ -> Ι
            case 0x03AB:
            case 0x03CB:
                folded.append(QChar(0x03A5));
                break;  // Ϋ ϋ -> Υ
            default:
                folded.append(c);
        }
    }
    // Full upper-casing, except that ΐ and ΰ stay single letters rather than growing combining marks.
    QString upper;
    upper.reserve(folded.size());
    qsizetype start = 0;
    // The loop goes one past the end so that the last run is upper-cased too.
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        if (i == folded.size() || folded.at(i) == QChar(0x0390) || folded.at(i) == QChar(0x03B0)) {
            upper += folded.mid(start, i - start).toUpper();
            if (i < folded.size()) upper += folded.at(i);
            start = i + 1;
        }
    }
    return upper;
}

// Each character is replaced by the first list entry containing it, case-sensitively: with the
// entry "[0O]", "10" becomes "1[0O]". Entry order therefore matters when entries overlap.
QString plate_pattern(const QStringList& list, const QString& text) {
    QString result;
    for (QChar c : text) {
        bool found = false;
        for (const QString& entry : list) {
            if (entry.contains(c)) {
                result += entry;
                found = true;
                break;
            }
        }
        if (!found) result += c;
    }
    // Done last, so that quotes brought in by list entries are doubled as well.
    result.replace(QChar('\''), QStringLiteral("''"));
    return result;
}

QString account_name() {
    const QString name = account_name_raw();
    if (name.isNull()) return QStringLiteral("Unknown");
    return QString(name).remove(QChar('\''));
}
