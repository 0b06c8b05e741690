// The service list with each service's price for the stay at hand, and the choice of a service.

#include "park/Unit2.h"

#include "common/CLogDisk.h"
#include "common/kelvotools.h"
#include "park/page_formats.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace park {

namespace {

// Scans the unit rows for the first one whose key matches; an unknown id gives an empty text, so
// the service is still listed.
QString unit_name(const db::Result& units, int id) {
    for (const db::Row& row : units.rows)
        if (row.toInt("Aa") == id) return row.toText("Monades");
    return QString();
}

}  // namespace

void Tmainpark::load_services(const db::Result& rows) {
    show_price_analysis(QString());
    // Read before the list is cleared: a malformed entry time throws here, and the previously
    // loaded services stay in place.
    const QDateTime entry = stay_entry();
    apouhkh.clear();
    std::vector<web::GridRow> grid;
    QStringList unpriced;
    for (const db::Row& row : rows.rows) {
        Service s;
        s.Aa = static_cast<int>(row.toInt("Aa"));
        s.Kvdikos = row.toText("Kvdikos");
        s.Perigrafh = row.toText("Perigrafh");
        s.Shmeivseis = row.toText("Shmeivseis");
        s.Lianikh = row.toDouble("Lianikh");
        s.fpaT = row.toDouble("fpaT");
        s.Monada = static_cast<int>(row.toInt("Monada"));
        s.monada_ = unit_name(monades, s.Monada);
        try {
            apouhkhCalcFields(s, entry);
        } catch (const tariff::BadTime& e) {
            // One service's broken tariff must not keep the car from leaving under the others:
            // that service is left out, and its error told once for this list.
            const QString error = QStringLiteral("Service \"%1\" (%2) is not offered: %3")
                                      .arg(s.Perigrafh)
                                      .arg(s.Aa)
                                      .arg(QString::fromStdString(e.what()));
            unpriced << error;
            if (logdisk && logdisk->Active)
                logdisk->Log(QStringLiteral("park: ") + error);
            else
                std::fprintf(stderr, "ornis_park: %s\n", qPrintable(error));
            // Skips both pushes below, so the grid and apouhkh hold the same services in the same
            // order.
            continue;
        }
        // The row's key is the service's Aa, which listaproiontvnColumns0Click reads back to find
        // the service.
        grid.push_back(web::GridRow{
            QString::number(s.Aa),
            {s.Perigrafh, tariff::marked_price(price_text(s.curprice, dekadikan_m), s.uncovered)}});
        // Moving empties s, so this comes after the grid row has taken its texts.
        apouhkh.push_back(std::move(s));
    }
    // The first priced service becomes current; -1 marks an empty list and makes current_service
    // return null.
    apouhkh_current = apouhkh.empty() ? -1 : 0;
    listaproiontvn.setRows(std::move(grid));
    // The memo keeps the analysis of the current service, not of the row priced last.
    show_price_analysis(apouhkh.empty() ? QString() : apouhkh.front().analysis.join('\n'));
    if (!unpriced.isEmpty()) alert(unpriced.join('\n'));
}

// A blank pinakidadate is not an error: it gives an invalid time, for which item_price skips the
// tariff rules and uses only the retail price.
QDateTime Tmainpark::stay_entry() const {
    if (is_blank(pinakidadate)) return QDateTime();
    QDateTime entry = parse_date_time(pinakidadate, kListTime);
    if (!entry.isValid())
        throw ConversionError(("'" + pinakidadate + "' is not a valid date and time").toStdString());
    return entry;
}

// Prices one service through tariff::item_price. Outside a subscription, a nonzero Lianikh is a
// fixed price plus tax: 10 with fpaT 24 gives (24 / 100 + 1) * 10 = 12.4. With Lianikh 0 and a
// valid entry, the rules in Shmeivseis are charged up to now. A BadTime leaves before any result
// is written to the item.
void Tmainpark::apouhkhCalcFields(Service& item, const QDateTime& entry) {
    tariff::PriceInput in;
    in.fromSubscription = from_subscription;
    in.lianikh = item.Lianikh;
    in.fpaT = item.fpaT;
    in.notes = item.Shmeivseis;
    in.entry = entry;
    in.now = QDateTime::currentDateTime();
    in.durationCaption = diarkeiac.text();
    tariff::Cost cost = tariff::item_price(in);
    item.curprice = cost.total;
    item.analysis = std::move(cost.analysis);
    item.uncovered = cost.uncovered;
}

void Tmainpark::show_price_analysis(const QString& analysis) {
    price_analysis = analysis;
    price_analysis_memo.setText(analysis);
}

// The pointer goes into apouhkh, so it must not be kept across load_services, which clears and
// refills that vector.
const Tmainpark::Service* Tmainpark::current_service() const {
    if (apouhkh_current < 0 || apouhkh_current >= static_cast<int>(apouhkh.size())) return nullptr;
    return &apouhkh[apouhkh_current];
}

// The event carries an Aa, not a row position. Text that is no whole number, or an Aa not in the
// list, changes nothing.
void Tmainpark::listaproiontvnColumns0Click(const web::Event& e) {
    const std::optional<int> aa = whole_number(e.value);
    if (!aa) return;
    const auto found =
        std::find_if(apouhkh.begin(), apouhkh.end(), [aa](const Service& s) { return s.Aa == *aa; });
    if (found == apouhkh.end()) return;
    apouhkh_current = static_cast<int>(found - apouhkh.begin());
    const Service& item = *found;

    proionta.setVisible(false);
    messagetext.setText(QStringLiteral("Θα καταχωρηθεί η πινακίδα") + ": " + pinakida.text() + " για \"" +
                        item.Perigrafh + "\";");
    messagedlg_.setVisible(true);
    blackscreen.setVisible(true);
    // Offered only for a service with a fixed positive price, not for one priced by tariff rules.
    paramonh.setVisible(item.Lianikh > 0);

    // The log and the receipt get the analysis of the service chosen, as it was shown.
    show_price_analysis(item.analysis.join('\n'));
    // Logs what show_price_analysis has just stored, so it must follow that call; a fixed price
    // has no analysis lines and logs nothing.
    if (logdisk && logdisk->Active && !is_blank(price_analysis)) logdisk->Log(price_analysis);
}

}  // namespace park
