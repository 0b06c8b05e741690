// The parked-vehicle list, the clock and the one-second timer that keeps both current.

#include "common/kelvotools.h"
#include "park/Unit2.h"
#include "park/statements.h"

#include <QDateTime>

namespace park {

namespace {

// Entry times in the list: regional separators, minutes only.
const QString kListTime = QStringLiteral("dd/mm/yyyy hh:nn");
const QString kClockTime = QStringLiteral("dd/mm/yyyy hh:nn:ss");

}  // namespace

void Tmainpark::IWTimer1AsyncTimer(const web::Event&) {
    wra.setText(format_date_time(QDateTime::currentDateTime(), kClockTime));
    // No plates for a page whose user has not signed in yet.
    if (login_pending()) return;
    int value = 0;
    try {
        const db::Result r = edatabase->query(statements::generator_current());
        value = static_cast<int>(r.rows.at(0).toInt("fname"));
    } catch (const std::exception&) {
        // The database may be away for a while: stay quiet and reload once it answers again.
        prevage = -1;
        return;
    }
    if (value != prevage) {
        prevage = value;
        // A document's number is drawn before its transaction commits, so the list read now may
        // miss it: look once more on the next tick.
        list_look_again = true;
        fill_list(Refill::ByTick);
    } else if (list_look_again) {
        list_look_again = false;
        fill_list(Refill::ByTick);
    }
}

void Tmainpark::fill_list(Refill why) {
    auto& list = listapin;
    // An error here reaches the browser. The tick that saw the change looks once more on the
    // next tick and then waits for the next document, so a lasting fault is not shown every second.
    const db::Result stays = edatabase->query(statements::timer_list(b_eiserxomena));
    QStringList items, documents;
    items.reserve(static_cast<qsizetype>(stays.rows.size()));
    for (const db::Row& row : stays.rows) {
        items << format_date_time(row.toTimestamp("Hmeromhnia"), kListTime) + "|" + row.toText("Pinakida") +
                     "|" + row.toText("Sxetika");
        documents << QString::number(row.toInt("Aa"));
    }
    // Rows are told by their entry document: a click on a page drawn before a refill still means
    // the car it showed, and a car gone since means none.
    list.setItems(items, documents);
    // The newest stay is chosen without taking it into the plate field.
    list.setSelected(items.isEmpty() ? -1 : static_cast<int>(items.size()) - 1);
    // After this page's own document the generator stands at that document, so a document of
    // another page numbered before it but committed after this read would never move it again:
    // look once more on the next tick, as after a change the timer saw.
    if (why == Refill::AfterOwnDocument) list_look_again = true;
}

void Tmainpark::listapinAsyncClick(const web::Event&) {
    lista_click();
}

void Tmainpark::lista_click() {
    pinakidadate.clear();
    const auto& list = listapin;
    const int selected = list.selected();
    if (selected < 0 || selected >= list.items().size()) return;
    const QString& item = list.items().at(selected);
    pinakida.setText(field_of(item, 2, '|'));
    pinakidadate = field_of(item, 1, '|');
    const QDateTime entry = parse_date_time(pinakidadate, kListTime);
    if (!entry.isValid())
        throw ConversionError(("'" + pinakidadate + "' is not a valid date and time").toStdString());
    // The same clock as the price, so that duration and price agree across a clock change.
    diarkeia.setText(minutes_to_dhm(tariff::wall_minutes(entry, QDateTime::currentDateTime())));
}

}  // namespace park
