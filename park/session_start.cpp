// Session start: the shared start-up reading (folders, settings.ini, company database, the
// connection, park.ini) with the kiosk's log lines, its language, the codes the session needs,
// the panel layout, and finally the user window.

#include "park/Unit2.h"

#include "common/CLogDisk.h"
#include "common/kelvotools.h"
#include "park/kept_analysis.h"
#include "park/statements.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace park {

Tmainpark::Tmainpark(const QString& programFile, print::Printer& sessionPrinter)
    : web::Form(QStringLiteral("Ornis - Park by Kelvo systems")), printer(sessionPrinter) {
    program_file = programFile;
    // The session's daily log, as the form defines it; loaded before the creation handler runs.
    logdisk = open_daily_log(program_file, true);
    // A page's start-up lines are held until someone signs in on it (or types a wrong code), so
    // pages loaded and never used cannot fill the disk through the log.
    logdisk->ContinuousWrite = false;

    bind_session_handlers();
    bind_business_handlers();
    IWAppFormCreate(*this);
}

Tmainpark::~Tmainpark() {
    // Lines still held belong to a page nobody signed in on: they go unwritten.
    if (logdisk && !logdisk->ContinuousWrite) logdisk->Active = false;
}

void Tmainpark::write_held_log() {
    if (!logdisk || logdisk->ContinuousWrite) return;
    logdisk->ContinuousWrite = true;
    logdisk->SaveToDisk();
}

std::function<void(const QString&)> Tmainpark::desktop_notice;

void Tmainpark::IWAppFormCreate(web::Form& /*sender*/) {
    // Regional formats, process-wide: every session sets the same values.
    refresh_regional_settings();
    find_folders_and_log();
    const SettingsIni settings = settings_ini();
    read_decimals(settings);
    load_language(settings);
    QDir().mkpath(tempcur);
    choose_database(settings);
    read_search_lines(settings);
    enter_program_folder();
    QDir::setCurrent(cur);
    open_connection();
    // park.ini, with the default service and customer looked up on the way. A value that cannot
    // be read stops the page; the log says which, for whoever looks after the installation.
    try {
        read_park_settings();
    } catch (const ConversionError& e) {
        logdisk->Log(QStringLiteral("park.ini: ") + QString::fromStdString(e.what()));
        write_held_log();
        throw;
    }
    // Book entries the printer did not take wait beside the daily log.
    if (!logdisk->LogFileName().isEmpty())
        printing.book_queue_file =
            QFileInfo(logdisk->LogFileName())
                .absoluteDir()
                .filePath(QStringLiteral("book-lpt%1.kept").arg(printing.b_lpt & 0xFF));
    logdisk->Log(QStringLiteral("Park: ") + QStringLiteral("Είσοδος"));
    centre_panels();
    // The appending tables and the lists their columns look up; the payment and document-type
    // choices narrowed when park.ini lists several ids.
    open_session_tables();
    prepare_cameras();
    // The black cover fills the main region.
    blackscreen.setBounds(QRect(QPoint(0, 0), IWRegion1.bounds().size()));
    // Ask for the user, as the change-user image does.
    allaghxrhsthClick(web::Event{allaghxrhsth.name(), web::EventKind::Click, 0, QString()});
}

void Tmainpark::find_folders_and_log() {
    find_folders();
    logdisk->Active = logs;
    logdisk->Log(QStringLiteral("park: ") + cur);
}

void Tmainpark::load_language(const SettingsIni& settings) {
    load_captions(*this, language_file(settings));
}

void Tmainpark::choose_database(const SettingsIni& settings) {
    SessionSettings::choose_database(settings);
    // A local company database that does not exist: tell the server; the main one is opened.
    if (company_missing) {
        const QString warning = QStringLiteral(
            "Η επιλεγμένη χρήση/εταιρία δεν υπάρχει.\r"
            "Θα ανοίξει η κεντρική βάση.");
        if (desktop_notice) {
            desktop_notice(warning);
        } else {
            logdisk->Log(warning);
            std::fprintf(stderr, "ornis_park: %s\n", qPrintable(QString(warning).replace('\r', ' ')));
        }
    }
    logdisk->Log(QStringLiteral("Park->DB:") + db_location + QLatin1Char('|') + cur + QLatin1Char('|') +
                 tempcur);
}

void Tmainpark::centre_panels() {
    // Panels centred on the form; the service list fills the main region less a margin.
    for (web::Control* panel : {&messagedlg_, &userwin, &IWRegion1}) {
        const QRect r = panel->bounds();
        panel->setBounds(
            QRect((form_width - r.width()) / 2, (form_height - r.height()) / 2, r.width(), r.height()));
    }
    const QRect region = IWRegion1.bounds();
    const int servicesWidth = region.width() - 20, servicesHeight = region.height() - 20;
    proionta.setBounds(QRect((region.width() - servicesWidth) / 2, (region.height() - servicesHeight) / 2,
                             servicesWidth, servicesHeight));
    align_proionta();
}

void Tmainpark::open_session_tables() {
    // The appending tables and the lists their columns look up must have every column the kiosk binds.
    for (const char* table : {"pvlhseis", "grammes", "kinhseis", "xrhstes", "eidhpar", "monades"})
        statements::check_columns(*edatabase, QString::fromLatin1(table));
    keeps_analysis =
        kept_analysis::ensure_table(*edatabase, [this](const QString& line) { logdisk->Log(line); });
    monades = edatabase->query(statements::units());

    diakanonismos = edatabase->query(
        statements::payment_methods(count_fields(b_payment, ',') > 1 ? b_payment : QString()));
    eidhpar = edatabase->query(
        statements::document_types(count_fields(b_exerxomena, ',') > 1 ? b_exerxomena : QString()));

    std::vector<web::ComboItem> payments;
    for (const db::Row& row : diakanonismos.rows)
        payments.push_back(
            {QString::number(row.toInt(QStringLiteral("Aa"))), row.toText(QStringLiteral("Perigrafh"))});
    select_payment.setComboItems(std::move(payments));
    std::vector<web::ComboItem> types;
    for (const db::Row& row : eidhpar.rows)
        types.push_back(
            {QString::number(row.toInt(QStringLiteral("Aa"))), row.toText(QStringLiteral("Parastatiko"))});
    select_document.setComboItems(std::move(types));
}

}  // namespace park
