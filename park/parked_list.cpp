// The parked-vehicle list, the clock and the one-second timer that keeps both current.

#include "park/Unit2.h"

#include "common/kelvotools.h"
#include "park/page_formats.h"
#include "park/statements.h"

#include <QDateTime>
#include <QStringList>

#include <utility>

namespace park {

namespace {

// The event the documents' trigger posts at commit.
const QString kDocumentsChanged = QStringLiteral("pvlhseis_changed");

// A row of the list as the page shows it: the entry time (regional separators, minutes only), the
// plate and the position.
QString list_item(const ParkedCar& car) {
    return format_date_time(car.entry, kListTime) + "|" + car.plate + "|" + car.position;
}

}  // namespace

void Tmainpark::IWTimer1AsyncTimer(const web::Event&) {
    wra.setText(format_current_second(kClockTime));
    // No plates for a page whose user has not signed in yet.
    if (login_pending()) return;
    show_backup_line();
    if (cameras) camera_tick();
    if (!document_changes) document_changes = db::EventWatch::shared(connect_params, kDocumentsChanged);
    // No document changed over the last two ticks: the database is not asked. A count that moved
    // is read at the tick it moved and once more at the next, as a moved generator is, so a page
    // that began to listen between two ticks still looks as it did before. Without the listener
    // every tick asks, and after a failed read every tick asks until one answers.
    const std::optional<uint64_t> changes = document_changes->changes();
    const bool quiet = documents_quiet(changes);
    changes_before = std::exchange(changes_seen, changes);
    if (quiet) return;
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
        fill_list(Refill::GeneratorMoved);
    } else if (list_look_again) {
        list_look_again = false;
        fill_list(Refill::LookAgain);
    }
}

bool Tmainpark::documents_quiet(std::optional<uint64_t> changes) const {
    return changes && changes == changes_seen && changes == changes_before && prevage != -1 &&
           !list_look_again;
}

bool Tmainpark::answersAtOnce(const web::Event& e) {
    if (e.control != IWTimer1.name() || e.kind != web::EventKind::Timer) return false;
    if (login_pending()) return true;
    if (cameras && !camera_tick_quiet()) return false;
    // A document or a camera car that comes in the moment between this look and the tick is
    // read by the tick itself, on this thread: rare, and a read like any other.
    return document_changes && documents_quiet(document_changes->changes());
}

ParkedListReads::Read Tmainpark::read_parked_list() {
    ParkedListReads::Read read = list_reads->begin(prevage);
    // An error here reaches the browser. The tick that saw the change looks once more on the
    // next tick and then waits for the next document, so a lasting fault is not shown every second.
    const db::Result stays = edatabase->query(statements::timer_list(b_eiserxomena));
    auto rows = std::make_shared<ParkedRows>();
    rows->cars.reserve(stays.rows.size());
    rows->items.reserve(static_cast<qsizetype>(stays.rows.size()));
    rows->documents.reserve(static_cast<qsizetype>(stays.rows.size()));
    for (const db::Row& row : stays.rows) {
        rows->cars.push_back(ParkedCar{row.toTimestamp("Hmeromhnia"), row.toText("Pinakida"),
                                       row.toText("Sxetika"), QString::number(row.toInt("Aa"))});
        rows->items << list_item(rows->cars.back());
        rows->documents << rows->cars.back().document;
    }
    read.rows = std::move(rows);
    list_reads->publish(read);
    return read;
}

void Tmainpark::fill_list(Refill why) {
    if (!list_reads)
        list_reads = ParkedListReads::shared(db::targetKey(connect_params) + QChar(0) + b_eiserxomena);
    ParkedListReads::Read read;
    switch (why) {
        case Refill::GeneratorMoved:
            // Any page's read that began once the generator stood here holds what this page's
            // own read would, but for documents still committing: the look once more finds those.
            read = list_reads->reusable(prevage, {});
            break;
        case Refill::LookAgain:
            // The look once more must begin a tick after the read it checks, as this page's own
            // next tick would; an earlier read could miss the same late document.
            read = list_reads->reusable(prevage, list_read_began + kLookAgainAfter);
            break;
        case Refill::AfterOwnDocument:
            break;  // only a read begun after this page's own commit is sure to hold its document
    }
    if (!read.rows) read = read_parked_list();
    list_read_began = read.began;
    list_shown = read.rows;
    auto& list = listapin;
    // Rows are told by their entry document: a click on a page drawn before a refill still means
    // the car it showed, and a car gone since means none.
    list.setItems(list_shown->items, list_shown->documents);
    // The newest stay is chosen without taking it into the plate field.
    list.setSelected(static_cast<int>(list_shown->items.size()) - 1);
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
    const int selected = listapin.selected();
    if (!list_shown || selected < 0 || selected >= static_cast<int>(list_shown->cars.size())) return;
    const ParkedCar& car = list_shown->cars[static_cast<size_t>(selected)];
    pinakida.setText(car.plate);
    pinakidadate = format_date_time(car.entry, kListTime);
    // The entry to the minute, as the list shows it and the price takes it.
    const QDateTime entry = parse_date_time(pinakidadate, kListTime);
    if (!entry.isValid())
        throw ConversionError(("'" + pinakidadate + "' is not a valid date and time").toStdString());
    // The same clock as the price, so that duration and price agree across a clock change.
    diarkeia.setText(minutes_to_dhm(tariff::wall_minutes(entry, QDateTime::currentDateTime())));
}

}  // namespace park
