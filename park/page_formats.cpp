#include "park/page_formats.h"

#include "common/kelvotools.h"

#include <algorithm>

namespace park {

QString price_text(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 15);
    const double written = QString::number(value, 'g', 15).toDouble();
    if (decimals <= 10) return format_number(1, decimals, false, written);
    // Past the regional formatter's ten decimals: the digits as written, with the regional mark.
    QString text = QString::number(written, 'f', decimals);
    return text.replace('.', regional_settings().decimalSeparator);
}

}  // namespace park
