// The office's view of a day's camera reads: each read beside the plate the attendant confirmed
// and the document it led to, the reads that led to none (a car let through, or a misread), and
// the exits whose plate had no open stay. Only an installation with cameras has it.

#include "office/OfficeForm.h"

#include "common/kelvotools.h"
#include "office/day_text.h"
#include "office/office_statements.h"
#include "park/camera_reads_table.h"
#include "park/camera_settings.h"
#include "park/page_formats.h"
#include "park/plate_rules.h"

namespace office {

namespace {

const QString kView = QStringLiteral("camera_reads_view");
const QString kOpen = QStringLiteral("b_camera_reads");
const QString kDay = QStringLiteral("reads_day");
const QString kShow = QStringLiteral("b_reads_day");
const QString kSummary = QStringLiteral("reads_summary");
const QString kReads = QStringLiteral("camera_reads");
const QString kExits = QStringLiteral("camera_exits");

const QString kNoDocument = QStringLiteral("χωρίς παραστατικό");
const QString kCorrected = QStringLiteral("διορθώθηκε");
const QString kNoStay = QStringLiteral("έξοδος χωρίς ανοιχτή παραμονή");

// The day goes through a QDateTime at midnight because the formatter takes a date with a time.
// Both the day field and the summary line use this, so the two show a day alike.
QString day_text(const QDate& day) {
    return format_date_time(QDateTime(day, QTime(0, 0)), park::kDayDate);
}

web::Font arial(int size) {
    return web::Font{QStringLiteral("Arial"), size, false};
}

}  // namespace

void OfficeForm::add_camera_reads_view() {
    // Without configured cameras nothing below is created: no button, no region and no handlers.
    // Code that looks up these controls or uses camera_reads_view_ must allow for that.
    if (park::read_camera_settings(session_.cur + QStringLiteral("cameras.ini")).cameras.empty()) return;
    // Opened from the car park's view, so the row of view buttons stays as it is.
    auto& open = add(web::Kind::Button, kOpen, stays_view.name(), QRect(640, 4, 290, 30));
    open.setText(QStringLiteral("Αναγνώσεις κάμερας"));
    open.setFont(arial(14));

    // The region copies its bounds and background from takings_view, so that view must already be
    // laid out when this runs. It starts hidden and is shown by the click on the opening button.
    auto& region = add(web::Kind::Region, kView, QString(), takings_view.bounds());
    region.setBackground(takings_view.background());
    region.setVisible(false);
    auto label = [&](const QString& name, const QRect& at, const QString& text) -> web::Control& {
        auto& l = add(web::Kind::Label, name, kView, at);
        l.setText(text);
        l.setFont(arial(14));
        l.setColor(Qt::white);
        return l;
    };
    label(QStringLiteral("reads_day_caption"), QRect(10, 12, 250, 30), QStringLiteral("Αναγνώσεις κάμερας:"));
    auto& dayField = add(web::Kind::Edit, kDay, kView, QRect(260, 8, 160, 34));
    dayField.setFont(arial(14));
    auto& show = add(web::Kind::Button, kShow, kView, QRect(430, 8, 120, 34));
    show.setText(QStringLiteral("Προβολή"));
    show.setFont(arial(14));
    label(kSummary, QRect(10, 48, 920, 26), QString());
    auto& reads = add(web::Kind::Grid, kReads, kView, QRect(10, 78, 920, 272));
    reads.setFont(arial(12));
    reads.setBackground(Qt::white);
    reads.setColumns({QStringLiteral("Ώρα"), QStringLiteral("Κάμερα"), QStringLiteral("Ανάγνωση"),
                      QStringLiteral("Βεβαιότητα"), QStringLiteral("Επιβεβαίωση"),
                      QStringLiteral("Παραστατικό"), QStringLiteral("Παρατήρηση")});
    label(QStringLiteral("camera_exits_caption"), QRect(10, 356, 920, 26), kNoStay);
    auto& exits = add(web::Kind::Grid, kExits, kView, QRect(10, 384, 920, 126));
    exits.setFont(arial(12));
    exits.setBackground(Qt::white);
    exits.setColumns({QStringLiteral("Ώρα"), QStringLiteral("Κάμερα"), QStringLiteral("Πινακίδα"),
                      QStringLiteral("Παραστατικό")});

    camera_reads_view_ = &region;
    reads_day_ = QDate::currentDate();
    // Opening writes the day last shown back into the field, so a day that was typed but not
    // submitted is discarded.
    on(open, web::EventKind::Click, [this](const web::Event&) {
        control(kDay).setText(day_text(reads_day_));
        show_view(*camera_reads_view_);
    });
    on(show, web::EventKind::Click, [this](const web::Event&) {
        // reads_day_ changes only after the text has parsed. Typing 31/02/2026 raises the alert
        // and leaves the previous day, its grids and its summary in place.
        const std::optional<QDate> chosen = read_day(control(kDay).text());
        if (!chosen) {
            alert(QStringLiteral("Η ημέρα δεν είναι σωστή (ηη/μμ/εεεε)."));
            return;
        }
        reads_day_ = *chosen;
        show_camera_reads();
    });
}

// Fills both grids and the summary in one pass over the reads of reads_day_. A read always gets a
// row in the first grid, and an exit without an open stay gets a second row in the lower one. A
// day without reads still rewrites everything, with zero counts and empty grids.
void OfficeForm::show_camera_reads() {
    const std::vector<park::camera_reads::KeptRead> kept = park::camera_reads::of_day(database(), reads_day_);
    const std::map<int, QString> types = names(statements::type_names());
    const int inbound = session_.b_eiserxomena.toInt();
    std::vector<web::GridRow> reads, exits;
    int withoutDocument = 0, corrected = 0;
    for (const park::camera_reads::KeptRead& r : kept) {
        // A document number of 0 means that the read led to none, and the cell stays empty.
        // Otherwise the text is type, series and number: a type 7 that has no name, with series A
        // and number 15, gives "7 A#15".
        const QString document =
            r.document == 0 ? QString()
                            : QStringLiteral("%1 %2#%3")
                                  .arg(types.contains(r.document_type) ? types.at(r.document_type)
                                                                       : QString::number(r.document_type),
                                       r.document_series)
                                  .arg(r.document_number);
        // The plate the kiosk would have taken from the read, as the attendant saw it offered.
        const QString offered = park::normalise_plate(r.plate, session_.euplates);
        QStringList remarks;
        // The two counts never overlap, since a read without a document is not tested for a
        // correction. The confirmed plate is compared with the normalised read, so a difference
        // that normalising removes does not count as corrected.
        if (r.document == 0) {
            remarks << kNoDocument;
            ++withoutDocument;
        } else if (r.plate_confirmed != offered) {
            remarks << kCorrected;
            ++corrected;
        }
        // The attendant's plate wins over the camera's. Only when none was confirmed does the
        // normalised read stand in for it in the search for a stay.
        const QString plate = r.plate_confirmed.isEmpty() ? offered : r.plate_confirmed;
        const QString time = r.at.toString(QStringLiteral("HH:mm:ss"));
        // The direction is tested first, so the database is asked only about reads marked "out".
        // The question carries the time of the read, because a stay open then may be closed by the
        // time the office looks.
        if (r.direction == QLatin1String("out") &&
            !park::camera_reads::had_open_stay(database(), plate, inbound, r.at)) {
            // The remark has to be added before the row below joins the list. An exit that also
            // has no document shows both remarks, separated by a comma.
            remarks << kNoStay;
            exits.push_back(web::GridRow{QString::number(r.id), {time, r.camera, plate, document}, false});
        }
        // This grid shows the plate as the camera read it, while the exits grid shows the
        // confirmed or normalised one. A negative confidence leaves its cell blank; 0.874 is shown
        // as 87%.
        reads.push_back(web::GridRow{
            QString::number(r.id),
            {time, r.camera, r.plate,
             r.confidence < 0 ? QString() : QStringLiteral("%1%").arg(qRound(r.confidence * 100)),
             r.plate_confirmed, document, remarks.join(QStringLiteral(", "))},
            false});
    }
    // The summary is built before the rows are handed over, because exits.size() can't be relied
    // on once the vector has been moved from.
    control(kSummary).setText(QStringLiteral("%1: %2 αναγνώσεις, %3 χωρίς παραστατικό, %4 διορθωμένες, "
                                             "%5 έξοδοι χωρίς ανοιχτή παραμονή")
                                  .arg(day_text(reads_day_))
                                  .arg(kept.size())
                                  .arg(withoutDocument)
                                  .arg(corrected)
                                  .arg(exits.size()));
    control(kReads).setRows(std::move(reads));
    control(kExits).setRows(std::move(exits));
}

}  // namespace office
