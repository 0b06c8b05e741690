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
    // The leading :: picks the shared reader; the bare name would find this namespace's own
    // three-argument function.
    if (const std::optional<int> number = ::whole_number(value)) return *number;
    refuse(value, "integer", file, key);
}

QString code(const QString& value, const QString& file, const QString& key, bool may_be_empty) {
    if (value.trimmed().isEmpty() && may_be_empty) return value;
    bool ok = false;
    value.trimmed().toLongLong(&ok);
    if (!ok) refuse(value, "code", file, key);
    return value;
}

QString code_list(const QString& value, const QString& file, const QString& key, bool may_be_empty) {
    if (value.trimmed().isEmpty() && may_be_empty) return value;
    for (const QString& item : value.split(u',')) {
        bool ok = false;
        item.trimmed().toLongLong(&ok);
        if (!ok) refuse(value, "code list", file, key);
    }
    return value;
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
