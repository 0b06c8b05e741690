#include "office/csv.h"

#include <QRegularExpression>

namespace office {

namespace {

// A spreadsheet runs a cell that begins with one of these as a formula. The file's own amounts
// and counts ("-6,20") are numbers and stay as they are.
bool may_run(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(,[0-9]+)?$"));
    if (text.isEmpty() || !QStringLiteral("=+-@\t\r").contains(text.front())) return false;
    return !number.match(text).hasMatch();
}

QString field(const QString& text) {
    if (may_run(text))
        return QStringLiteral("\"'") + QString(text).replace('"', QStringLiteral("\"\"")) + '"';
    if (!text.contains(';') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    return '"' + QString(text).replace('"', QStringLiteral("\"\"")) + '"';
}

}  // namespace

QByteArray csv_file(const std::vector<QStringList>& rows) {
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString& f : row) fields << field(f);
        out += fields.join(';').toUtf8();
        out += "\r\n";
    }
    return out;
}

QString csv_amount(double value) {
    // Written to 15 significant digits first, as the kiosk's own displays round the same amount.
    const double written = QString::number(value, 'g', 15).toDouble();
    QString text = QString::number(written, 'f', 2);
    // A small negative such as -0.004 rounds to "-0.00", which would put a sign on zero.
    if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
    return text.replace('.', ',');
}

}  // namespace office
