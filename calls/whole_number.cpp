#include "calls/whole_number.h"

namespace calls {

NotANumber::NotANumber(const QString& text)
    : std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString()) {}

int whole_number(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' ')) ++start;
    const QString digits = text.mid(start);
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    // toInt also forgives trailing blanks; a settings value with them is a typing error.
    if (!ok || digits.isEmpty() || digits.back().isSpace()) throw NotANumber(text);
    return value;
}

}  // namespace calls
