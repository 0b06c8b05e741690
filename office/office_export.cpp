// The CSV for the accountant: the day's takings as the page shows them, then the open stays.

#include "office/OfficeForm.h"

#include "common/kelvotools.h"
#include "office/csv.h"
#include "office/office_statements.h"
#include "park/statements.h"

namespace office {

// Reads the database afresh instead of copying the grids, so the takings are those of the given
// day while the open stays are those of the moment of the call.
std::vector<QStringList> OfficeForm::export_rows(const QDate& on) {
    std::vector<QStringList> rows;
    const Takings t = day_takings(on);
    const auto type_names = names(statements::type_names());
    const auto payment_names = names(statements::payment_names());
    const auto user_names = names(statements::user_names());
    // A key without a name shows as its number, 7 as "7", and key 0 as an empty cell, where the
    // takings grid shows "-".
    auto name_of = [](const std::map<int, QString>& names, int key) {
        const auto it = names.find(key);
        return it != names.end() ? it->second : key == 0 ? QString() : QString::number(key);
    };
    // The seven cells follow the order of the heading row below, so a column added to one must be
    // added to the other.
    auto line = [&](const QString& group, const QString& key, const QString& name, const TakingsLine& l) {
        rows.push_back({group, key, name, QString::number(l.documents), csv_amount(l.sales),
                        csv_amount(l.cancellations), csv_amount(l.net())});
    };
    // These are Qt patterns, where MM is the month and mm the minutes, unlike the nn patterns
    // given to format_date_time.
    rows.push_back({QStringLiteral("Εισπράξεις"), on.toString(QStringLiteral("dd/MM/yyyy"))});
    rows.push_back({QStringLiteral("Ανά"), QStringLiteral("Κωδικός"), QStringLiteral("Όνομα"),
                    QStringLiteral("Παραστατικά"), QStringLiteral("Πωλήσεις"), QStringLiteral("Ακυρώσεις"),
                    QStringLiteral("Καθαρά")});
    line(QStringLiteral("Ημέρα"), QString(), on.toString(QStringLiteral("dd/MM/yyyy")), t.day);
    for (const TakingsLine& l : t.by_type)
        line(QStringLiteral("Παραστατικό"), QString::number(l.key), name_of(type_names, l.key), l);
    for (const TakingsLine& l : t.by_payment)
        line(QStringLiteral("Πληρωμή"), QString::number(l.key), name_of(payment_names, l.key), l);
    for (const TakingsLine& l : t.by_user)
        line(QStringLiteral("Χρήστης"), QString::number(l.key), name_of(user_names, l.key), l);

    // A row without fields joins to nothing and leaves a blank line between the two tables.
    rows.push_back({});
    rows.push_back({QStringLiteral("Οχήματα μέσα")});
    rows.push_back({QStringLiteral("Πινακίδα"), QStringLiteral("Είσοδος"), QStringLiteral("Θέση")});
    const db::Result open = database().query(park::statements::timer_list(session_.b_eiserxomena));
    for (const db::Row& row : open.rows)
        rows.push_back({row.toText("Pinakida"),
                        row.toTimestamp("Hmeromhnia").toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                        row.toText("Sxetika")});
    return rows;
}

// The day exported is day_, so a date typed in the day box counts only once b_day has accepted it.
void OfficeForm::exportClick(const web::Event&) {
    if (!signedIn()) return;
    // The file's name is made of the day alone, never of text from the page or the database.
    offerDownload(
        {QStringLiteral("takings-") + day_.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv"),
         QStringLiteral("text/csv; charset=utf-8"), csv_file(export_rows(day_))});
}

}  // namespace office
