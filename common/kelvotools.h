#pragma once
// Text, number, date and code-page helpers shared by the parking kiosk and the caller-ID program.

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <stdexcept>

// Raised by text_to_float when nothing but a decimal separator is left of the text.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

bool is_blank(const QString& text);
QString field_of(const QString& text, int n, QChar sep);
int count_fields(const QString& text, QChar sep);
int count_text(const QString& text, const QString& part);
int text_to_int(const QString& text);
// The strict reader of whole numbers (settings values, times, keys sent by a page): decimal,
// optionally signed, blanks allowed before it and nothing after it; nullopt for anything else.
// text_to_int, by contrast, reads whatever digits it finds.
std::optional<int> whole_number(const QString& text);
// The same for a value that must be one: throws ConversionError "'text' is not a valid integer value".
int whole_number_value(const QString& text);
QString number_chars(const QString& text);
double text_to_float(const QString& text);
QString format_number(int digits, int decimals, bool currency, double value);
QString minutes_to_dhm(long long minutes);
QString fold_greek(const QString& text);
QString plate_pattern(const QStringList& list, const QString& text);

// Windows-1253 <-> code page 737 for the book printer; other bytes pass unchanged.
QByteArray to_dos_greek(const QByteArray& cp1253);
// What each byte of an 8-bit code page stands for, asked of iconv once per byte (0 for a byte that
// is no character). False when iconv does not know the converter or a byte does not stand alone
// (a code page of more than 8 bits).
bool code_page_table(const char* converter, std::array<char16_t, 256>& table);
// Characters that Windows-1253 cannot hold become '?'.
QByteArray to_windows_1253(const QString& text);
QString from_windows_1253(const QByteArray& bytes);

// The account the process runs under, single quotes removed; "Unknown" when it cannot be had.
QString account_name();
QString computer_name();

// Process-wide number and date formats. They come from the system locale (Greek when the process
// has none, see regional_locale) and are re-read on request
// (the kiosk does so at each session start); tests and callers may pin them.
struct RegionalSettings {
    QChar decimalSeparator;
    QString currencySymbol;
    bool currencyAfter = false;
    QChar dateSeparator;
    QChar timeSeparator;
    QString shortDateFormat;  // pattern letters of format_date_time, e.g. "dd/mm/yyyy"
    QString longTimeFormat;   // e.g. "hh:nn:ss"

    bool operator==(const RegionalSettings&) const = default;
};

RegionalSettings regional_settings();
// The locale the formats come from: the system's, or Greek (Greece) when that is C/POSIX.
QLocale regional_locale();
void refresh_regional_settings();
void set_regional_settings(const RegionalSettings& settings);
// The settings a locale gives; dates with month names are shown with month numbers instead.
RegionalSettings regional_settings_from(const QLocale& locale);

// Pattern letters (case-insensitive): d dd, m mm (month; minutes right after an hour), yy yyyy,
// h hh, n nn, s ss, z zzz. "/" and ":" stand for the regional date and time separators; text in
// single or double quotes is copied as it stands.
QString format_date_time(const QDateTime& when, const QString& pattern);
// The current second in local time, as format_date_time writes it. Every open page's clock asks
// for the same second: each thread formats it once and hands out the same text until the second
// or the regional settings change.
QString format_current_second(const QString& pattern);
// Reads a text written by format_date_time with the same pattern; an invalid QDateTime when it
// does not fit. A pattern without a date part gives today's date.
QDateTime parse_date_time(const QString& text, const QString& pattern);
