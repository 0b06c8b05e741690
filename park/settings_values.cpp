#include "park/settings_values.h"

namespace park {

namespace {

[[noreturn]] void refuse(const QString& value, const char* kind, const QString& file, const QString& key) {
    throw ConversionError(QStringLiteral("'%1' is not a valid %2 value (%3, %4)")
                              .arg(value, QString::fromLatin1(kind), file, key)
                              .toStdString());
}

}  // namespace

int whole_number(const QString& value, const QString& file, const QString& key) {
    QString text = value;
    while (!text.isEmpty() && text.front().isSpace()) text.remove(0, 1);
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    // toInt accepts trailing blanks; a settings number may not carry them.
    if (!ok || text.isEmpty() || text.back().isSpace()) refuse(value, "integer", file, key);
    return number;
}

bool yes_no(const QString& value, const QString& file, const QString& key) {
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || value.trimmed() != value || value.isEmpty()) refuse(value, "boolean", file, key);
    return number != 0;
}

}  // namespace park
