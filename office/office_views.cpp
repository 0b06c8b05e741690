// The office page's views: the takings of a day, the car park now and the tariff preview, and the
// tick that keeps them current with the documents the kiosks write.

#include "office/OfficeForm.h"

#include "common/kelvotools.h"
#include "office/day_text.h"
#include "office/office_statements.h"
#include "park/page_formats.h"
#include "park/statements.h"

#include <algorithm>
#include <set>

namespace office {

namespace {

// The kiosk's texts for times: entry times in its list, the clock with seconds.
using park::kClockTime;
using park::kListTime;

// Cuts the seconds off without rounding: 10:15:42 becomes 10:15:00.
QDateTime to_minute(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

}  // namespace

void OfficeForm::bind_views() {
    on(b_takings, web::EventKind::Click, [this](const web::Event&) { show_view(takings_view); });
    on(b_stays, web::EventKind::Click, [this](const web::Event&) { show_view(stays_view); });
    on(b_preview, web::EventKind::Click, [this](const web::Event&) { show_view(preview_view); });
    on(b_reprint, web::EventKind::Click, [this](const web::Event&) { show_view(reprint_view); });
    on(b_day, web::EventKind::Click, [this](const web::Event&) {
        const std::optional<QDate> chosen = read_day(day.text());
        if (!chosen) {
            alert(QStringLiteral("Η ημέρα δεν είναι σωστή (ηη/μμ/εεεε)."));
            return;
        }
        day_ = *chosen;
        show_takings();
    });
    on(b_price, web::EventKind::Click, [this](const web::Event& e) { previewClick(e); });
    on(control(QStringLiteral("b_check")), web::EventKind::Click,
       [this](const web::Event& e) { tariffCheckClick(e); });
    on(b_export, web::EventKind::Click, [this](const web::Event& e) { exportClick(e); });
    on(b_reprint_go, web::EventKind::Click, [this](const web::Event& e) { reprintClick(e); });
    on(tick, web::EventKind::Timer, [this](const web::Event& e) { tickTimer(e); });
}

void OfficeForm::show_view(web::Control& region) {
    for (web::Control* v : {&takings_view, &stays_view, &preview_view, &reprint_view})
        v->setVisible(v == &region);
    if (camera_reads_view_) camera_reads_view_->setVisible(camera_reads_view_ == &region);
    view_ = &region;
    refresh_view();
}

void OfficeForm::refresh_view() {
    if (!signedIn()) return;
    if (view_ == &takings_view) {
        show_takings();
    } else if (view_ == &stays_view) {
        show_stays();
    } else if (view_ == &preview_view) {
        if (service.comboItems().empty()) {
            std::vector<web::ComboItem> items;
            for (const Service& s : services()) items.push_back({QString::number(s.Aa), s.Perigrafh});
            if (!items.empty()) service.setSelectedKey(items.front().key);
            service.setComboItems(std::move(items));
            const QDateTime now = QDateTime::currentDateTime();
            entry_time.setText(format_date_time(to_minute(now.addSecs(-3600)), kListTime));
            exit_time.setText(format_date_time(now, kClockTime));
        }
    } else if (camera_reads_view_ && view_ == camera_reads_view_) {
        show_camera_reads();
    } else if (view_ == &reprint_view) {
        if (reprint_type.comboItems().empty()) {
            std::vector<web::ComboItem> items;
            for (const auto& [aa, title] : names(statements::type_names()))
                items.push_back({QString::number(aa), title});
            reprint_type.setComboItems(std::move(items));
        }
    }
}

// Documents of any kiosk move the document generator: the view is read again then, and once
// more on the next tick, since a document's number is drawn before it commits. The car park's
// durations and prices move with the minute.
void OfficeForm::tickTimer(const web::Event&) {
    if (!signedIn()) return;
    show_backup_state();
    int value = 0;
    try {
        value = static_cast<int>(
            database().query(park::statements::generator_current()).rows.at(0).toInt("fname"));
    } catch (const std::exception&) {
        seen_generator_ = -1;  // the database may be away for a while: read again once it answers
        return;
    }
    const bool moved = value != seen_generator_;
    const int minute = QTime::currentTime().minute();
    const bool stays_minute = view_ == &stays_view && minute != shown_minute_;
    shown_minute_ = minute;
    if (moved || look_again_ || stays_minute) {
        look_again_ = moved;
        seen_generator_ = value;
        if (view_ == &takings_view || view_ == &stays_view) refresh_view();
    }
}

QString OfficeForm::money(double value) const {
    return park::price_text(value, session_.dekadikan_m);
}

// Works for any statement with the columns "Aa" and "name"; if a key came twice, the later row
// would win.
std::map<int, QString> OfficeForm::names(const db::Statement& statement) {
    std::map<int, QString> out;
    for (const db::Row& row : database().query(statement).rows)
        out[static_cast<int>(row.toInt("Aa"))] = row.toText("name");
    return out;
}

Takings OfficeForm::day_takings(const QDate& on) {
    // Every document of the day counts, the types other programs write too. A document is a
    // reversal when the database shows it closing one that carries an amount, or when its type is
    // the kiosk's cancellation (whose sale may have carried none).
    const std::vector<int> cancellation = statements::codes(session_.b_canceled, QStringLiteral("canceled"));
    std::vector<TakingsDocument> documents;
    const db::Result rows = database().query(statements::day_documents(on));
    for (const db::Row& row : rows.rows) {
        TakingsDocument d;
        d.type = static_cast<int>(row.toInt("Parastatiko"));
        d.cancellation = row.toInt("reverses") != 0 ||
                         std::find(cancellation.begin(), cancellation.end(), d.type) != cancellation.end();
        // A reversal is taken off the payment method of the document it reversed.
        d.payment = static_cast<int>(row.toInt(d.cancellation ? "sale_payment" : "Plhrvmh"));
        d.user = static_cast<int>(row.toInt("Xrhsths"));
        d.total = row.toDouble("synolo_");
        documents.push_back(d);
    }
    return sum_takings(documents);
}

void OfficeForm::show_takings() {
    if (!signedIn()) return;
    day.setText(format_date_time(QDateTime(day_, QTime(0, 0)), park::kDayDate));
    const Takings t = day_takings(day_);
    const auto type_names = names(statements::type_names());
    const auto payment_names = names(statements::payment_names());
    const auto user_names = names(statements::user_names());
    std::vector<web::GridRow> rows;
    auto row = [&](const QString& group, const QString& name, const TakingsLine& line) {
        rows.push_back(web::GridRow{QString(),
                                    {group, name, QString::number(line.documents), money(line.sales),
                                     money(line.cancellations), money(line.net())},
                                    false});
    };
    auto name_of = [](const std::map<int, QString>& names, int key) {
        const auto it = names.find(key);
        return it != names.end() ? it->second : key == 0 ? QStringLiteral("-") : QString::number(key);
    };
    row(QStringLiteral("Ημέρα"), day.text(), t.day);
    for (const TakingsLine& l : t.by_type) row(QStringLiteral("Παραστατικό"), name_of(type_names, l.key), l);
    for (const TakingsLine& l : t.by_payment)
        row(QStringLiteral("Πληρωμή"), name_of(payment_names, l.key), l);
    for (const TakingsLine& l : t.by_user) row(QStringLiteral("Χρήστης"), name_of(user_names, l.key), l);
    rows.front().highlighted = true;
    takings.setRows(std::move(rows));
}

// Asks the database on each call, so a changed price or service takes effect at the next reading
// without a restart.
std::vector<OfficeForm::Service> OfficeForm::services() {
    std::vector<Service> out;
    for (const db::Row& row : database().query(park::statements::services(session_.subcategory, false)).rows)
        out.push_back(Service{static_cast<int>(row.toInt("Aa")), row.toText("Perigrafh"),
                              row.toText("Shmeivseis"), row.toDouble("Lianikh"), row.toDouble("fpaT")});
    return out;
}

// Shared by the stays and the preview so that both price alike. An entry at 10:15:42 counts from
// 10:15:00 while the exit keeps its seconds, so leaving at 11:15:10 makes just over an hour, not
// just under. BadTime passes through to the callers, which each handle it.
tariff::Cost OfficeForm::price(const Service& offered, const QDateTime& entry, const QDateTime& exit,
                               bool fromSubscription) {
    tariff::PriceInput in;
    in.fromSubscription = fromSubscription;
    in.lianikh = offered.Lianikh;
    in.fpaT = offered.fpaT;
    in.notes = offered.Shmeivseis;
    in.entry = to_minute(entry);  // the kiosk prices from the entry minute it lists
    in.now = exit;
    in.durationCaption = duration_caption_;
    return tariff::item_price(in);
}

void OfficeForm::show_stays() {
    if (!signedIn()) return;
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<Service> offered = services();

    // Subscriptions valid today; a plate whose subscription holds now is priced 0, as at the gate.
    std::set<QString> subscribed_now;
    std::vector<web::GridRow> valid;
    const db::Result subs =
        database().query(statements::subscriptions_on(whole_number_value(session_.subscription), now.date()));
    for (const db::Row& row : subs.rows) {
        const QDateTime from = row.toTimestamp("Enarjh"), to = row.toTimestamp("Lhjh");
        if (from < now && to > now) subscribed_now.insert(row.toText("Pinakida"));
        valid.push_back(web::GridRow{
            QString(),
            {row.toText("Pinakida"), format_date_time(from, kListTime), format_date_time(to, kListTime)},
            false});
    }
    subscriptions.setRows(std::move(valid));

    // A row per car and service, the plate on each: the grid keeps its six columns however many
    // services the group has, so no price is ever read beside a plate scrolled out of sight.
    std::vector<web::GridRow> rows;
    const db::Result open = database().query(park::statements::timer_list(session_.b_eiserxomena));
    for (const db::Row& row : open.rows) {
        const QDateTime entry = row.toTimestamp("Hmeromhnia");
        const QString plate = row.toText("Pinakida"), link = QString::number(row.toInt("Aa"));
        QStringList car{plate,
                        format_date_time(entry, kListTime),
                        duration_text(tariff::wall_minutes(to_minute(entry), now)),
                        QString(),
                        QString(),
                        row.toText("Sxetika")};
        if (offered.empty()) rows.push_back(web::GridRow{link, car, false});
        for (const Service& s : offered) {
            QStringList cells = car;
            cells[3] = s.Perigrafh;
            try {
                const tariff::Cost cost = price(s, entry, now, subscribed_now.contains(plate));
                cells[4] = tariff::marked_price(money(cost.total), cost.uncovered);
            } catch (const tariff::BadTime&) {
                cells[4] = QStringLiteral("-");  // the kiosk does not offer a service it cannot price
            }
            rows.push_back(web::GridRow{link, cells, false});
            // The car's own details once, on its first row.
            for (const int column : {1, 2, 5}) car[column].clear();
        }
    }
    stays.setRows(std::move(rows));
}

void OfficeForm::clear_preview() {
    preview_price.setText(QString());
    preview_line.setText(QString());
    preview_analysis.setRows({});
}

void OfficeForm::previewClick(const web::Event&) {
    // A refused preview leaves nothing of the one before it to be read as its answer.
    clear_preview();
    const std::optional<int> key = whole_number(service.selectedKey());
    const std::vector<Service> offered = services();
    const auto chosen =
        std::find_if(offered.begin(), offered.end(), [&](const Service& s) { return key && s.Aa == *key; });
    if (chosen == offered.end()) {
        alert(QStringLiteral("Επιλέξτε υπηρεσία."));
        return;
    }
    const QString exitText = exit_time.text().trimmed();
    const QDateTime entry = parse_date_time(entry_time.text().trimmed(), kListTime);
    QDateTime exit = parse_date_time(exitText, kClockTime);
    if (!exit.isValid()) exit = parse_date_time(exitText, kListTime);
    if (!entry.isValid() || !exit.isValid()) {
        alert(QStringLiteral("Η ώρα δεν είναι σωστή (ηη/μμ/εεεε ωω:λλ)."));
        return;
    }
    if (exit < entry) {
        alert(QStringLiteral("Η έξοδος είναι πριν από την είσοδο."));
        return;
    }
    // A preview is of a stay that can happen: longer than a year is refused before any counting.
    if (entry.addYears(1) < exit) {
        alert(QStringLiteral("Η προεπισκόπηση δέχεται διάρκεια έως ένα έτος."));
        return;
    }
    tariff::Cost cost;
    try {
        cost = price(*chosen, entry, exit, false);
    } catch (const tariff::BadTime& e) {
        alert(QStringLiteral("Η υπηρεσία \"%1\" δεν τιμολογείται: %2").arg(chosen->Perigrafh, e.what()));
        return;
    }
    const tariff::SaleLine line =
        tariff::sale_line(cost.total, chosen->Lianikh, chosen->fpaT, to_minute(entry), exit);
    preview_price.setText(chosen->Perigrafh + QStringLiteral(": ") +
                          tariff::marked_price(money(cost.total), cost.uncovered));
    preview_line.setText(
        QStringLiteral("Ποσότητα: %1   Καθαρή αξία: %2   Σύνολο: %3")
            .arg(QString::number(line.posothta, 'g', 6), money(line.net), money(line.gross)));
    std::vector<web::GridRow> rows;
    for (const QString& text : cost.analysis)
        rows.push_back(web::GridRow{QString(), {analysis_in_words(text)}, false});
    preview_analysis.setRows(std::move(rows));
}

}  // namespace office
