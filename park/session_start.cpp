// Session start: folders, settings.ini and park.ini, language, company database, the connection,
// the codes the session needs, the panel layout, and finally the user window.

#include "park/Unit2.h"

#include "common/CLogDisk.h"
#include "common/ini_utf8.h"
#include "common/kelvotools.h"
#include "common/paths.h"
#include "park/db_choice.h"
#include "park/settings_values.h"
#include "park/statements.h"
#include "platform/db/attachment_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace park {

using ini_utf8::ini_value;

Tmainpark::Tmainpark(const QString& programFile, print::Printer& sessionPrinter)
    : web::Form(QStringLiteral("Ornis - Park by Kelvo systems")),
      program_file(programFile),
      printer(sessionPrinter) {
    // The session's daily log, as the form defines it; loaded before the creation handler runs.
    logdisk = std::make_unique<TLogDisk>(program_file, QStringLiteral("Ornis - Park"));
    logdisk->setFileNameFormat(ffDateFormat);
    logdisk->setFileSavePath(spLogDirectory);
    logdisk->LogWithTime = true;
    logdisk->IgnoreHeader = true;
    logdisk->ContinuousWrite = true;
    logdisk->Active = true;
    logdisk->Loaded();

    bind_session_handlers();
    bind_business_handlers();
    IWAppFormCreate(*this);
}

Tmainpark::~Tmainpark() = default;

namespace {

// Each Dekadika value: the low 8 bits of the number read, and that many "0", at most 15.
void dekadika(const QString& text, const QString& key, int& count, QString& zeros) {
    count = whole_number(text, QStringLiteral("settings.ini"), key) & 0xFF;
    zeros = QString(std::min(count, 15), QLatin1Char('0'));
}

}  // namespace

std::function<void(const QString&)> Tmainpark::desktop_notice;

void Tmainpark::IWAppFormCreate(web::Form& /*sender*/) {
    // Regional formats, process-wide: every session sets the same values.
    refresh_regional_settings();
    find_folders_and_log();
    const SettingsIni settings{cur + QStringLiteral("settings.ini")};
    read_decimals(settings);
    load_language(settings);
    QDir().mkpath(tempcur);
    choose_database(settings);
    read_search_lines(settings);
    // From here on the kiosk's own files are found beside the program.
    cur = program_folder(program_file);
    QDir::setCurrent(cur);
    open_connection();
    // park.ini, with the default service and customer looked up on the way.
    read_park_settings();
    logdisk->Log(QStringLiteral("Park: ") + QStringLiteral("Είσοδος"));
    centre_panels();
    // The appending tables and the lists their columns look up; the payment and document-type
    // choices narrowed when park.ini lists several ids.
    open_session_tables();
    // The black cover fills the main region.
    blackscreen.setBounds(QRect(QPoint(0, 0), IWRegion1.bounds().size()));
    // Ask for the user, as the change-user image does.
    allaghxrhsthClick(web::Event{allaghxrhsth.name(), web::EventKind::Click, 0, QString()});
}

QString Tmainpark::SettingsIni::general(const char* key, const QString& def) const {
    return ini_value(file, QStringLiteral("General"), QString::fromLatin1(key), 1, def);
}

QString Tmainpark::SettingsIni::db(const char* key, const QString& def) const {
    return ini_value(file, QStringLiteral("DB"), QString::fromLatin1(key), 1, def);
}

void Tmainpark::find_folders_and_log() {
    cur = base_folder(program_file);
    const SettingsIni settings{cur + QStringLiteral("settings.ini")};
    logdisk->Active = yes_no(settings.general("Logs", QStringLiteral("1")), QStringLiteral("settings.ini"),
                             QStringLiteral("Logs"));
    logdisk->Log(QStringLiteral("park: ") + cur);
    // The personal folder of the account the program runs as.
    tempcur = cur + QStringLiteral("personal/") + account_name() + QLatin1Char('/');
    QDir().mkpath(tempcur);
}

void Tmainpark::read_decimals(const SettingsIni& settings) {
    dekadika(settings.general("Dekadika_m", QStringLiteral("2")), QStringLiteral("Dekadika_m"), dekadikan_m,
             dekadika_m);
    dekadika(settings.general("Dekadika_s", QStringLiteral("2")), QStringLiteral("Dekadika_s"), dekadikan_s,
             dekadika_s);
    dekadika(settings.general("Dekadika_f", QStringLiteral("0")), QStringLiteral("Dekadika_f"), dekadikan_f,
             dekadika_f);
    dekadika(settings.general("Dekadika_p", QStringLiteral("0")), QStringLiteral("Dekadika_p"), dekadikan_p,
             dekadika_p);
    curprice_format = QStringLiteral("0.") + dekadika_m;
}

void Tmainpark::load_language(const SettingsIni& settings) {
    const QString programName = QFileInfo(program_file).completeBaseName();
    const QString language = settings.general("language", QStringLiteral("el"));
    load_captions(*this, cur + QStringLiteral("language/") + language + QLatin1Char('/') + programName +
                             QStringLiteral(".lng"));
}

void Tmainpark::choose_database(const SettingsIni& settings) {
    // Database user and location.
    const QString mainDatabase = cur + QStringLiteral("dbs/main.fdb");
    DbChoice choice;
    choice.user = settings.db("username", QStringLiteral("SYSDBA"));
    choice.password = settings.db("password", QStringLiteral("plumbdove"));
    choice.location = settings.db("path", mainDatabase);

    // The company chosen for this account.
    const QString user = account_name();
    company_file = tempcur + user + QStringLiteral(".prv");
    choice = apply_company(
        ini_value(company_file, QStringLiteral("Login"), QStringLiteral("xrhshetairia"), 1, QString()),
        choice);

    // A local company database that does not exist: tell the server and fall back.
    if (is_local_location(choice.location) && !QFileInfo::exists(choice.location)) {
        const QString warning = QStringLiteral(
            "Η επιλεγμένη χρήση/εταιρία δεν υπάρχει.\r"
            "Θα ανοίξει η κεντρική βάση.");
        if (desktop_notice) {
            desktop_notice(warning);
        } else {
            logdisk->Log(warning);
            std::fprintf(stderr, "ornis_park: %s\n", qPrintable(QString(warning).replace('\r', ' ')));
        }
        choice.location = settings.db("path", mainDatabase);
    }
    db_location = choice.location;
    logdisk->Log(QStringLiteral("Park->DB:") + db_location + QLatin1Char('|') + cur + QLatin1Char('|') +
                 tempcur);

    // The connection.
    const int port = whole_number(settings.db("port", QStringLiteral("3050")), QStringLiteral("settings.ini"),
                                  QStringLiteral("port"));
    const QString host = settings.db("host", QString());
    const QString library = settings.db("library", QString());
    connect_params = connection_params(choice, port, host, library);
    sqlmonitor = yes_no(settings.db("sqlmonitor", QStringLiteral("0")), QStringLiteral("settings.ini"),
                        QStringLiteral("sqlmonitor"));
}

void Tmainpark::read_search_lines(const SettingsIni& settings) {
    // Language code and the look-alike search lines.
    lang_id = settings.general("language", QStringLiteral("el"));
    lang_search_listbox.clear();
    QFile search(cur + QStringLiteral("language/search_") + lang_id + QStringLiteral(".txt"));
    if (search.open(QIODevice::ReadOnly)) {
        QTextStream in(&search);
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd()) lang_search_listbox << in.readLine();
    }
}

void Tmainpark::open_connection() {
    // Reconnecting after a lost connection is the database layer's. Pages share the program's
    // attachments to the database: a page holds one only while it uses it.
    edatabase = db::Connection::open(db::AttachmentPool::shared(connect_params));
    if (sqlmonitor) {
        edatabase->setMonitor([](const QString& sql, const db::Params& params) {
            QStringList values;
            for (const auto& p : params) values << db::describe(p);
            std::fprintf(stderr, "SQL: %s [%s]\n", qPrintable(sql), qPrintable(values.join(", ")));
        });
    }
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

void Tmainpark::read_park_settings() {
    const QString file = cur + QStringLiteral("park.ini");
    const QString fileName = QStringLiteral("park.ini");
    auto text = [&](const char* key, const QString& def) {
        return ini_value(file, QStringLiteral("General"), QString::fromLatin1(key), 1, def);
    };
    auto number = [&](const char* key, const QString& def) {
        return whole_number(text(key, def), fileName, QString::fromLatin1(key));
    };
    auto flag = [&](const char* key, const QString& def) {
        return yes_no(text(key, def), fileName, QString::fromLatin1(key));
    };

    productcode = text("productcode", QString());
    b_proion = 0;
    b_kvdikos.clear();
    b_perigrafh.clear();
    b_fpa = 0;
    b_monada = 0;
    b_monada_.clear();
    const db::Result product = edatabase->query(statements::default_service(productcode));
    if (!product.empty()) {
        const db::Row& row = product.rows.front();
        b_proion = int(row.toInt(QStringLiteral("Aa")));
        b_kvdikos = row.toText(QStringLiteral("Kvdikos"));
        b_perigrafh = row.toText(QStringLiteral("Perigrafh"));
        b_fpa = int(std::nearbyint(row.toDouble(QStringLiteral("fpaT"))));  // halves to the even number
        b_monada = int(row.toInt(QStringLiteral("Monada")));
        b_monada_ = row.toText(QStringLiteral("Monades"));
    }
    b_vatincluded = flag("vatincluded", QStringLiteral("1"));
    b_payment = text("payment", QStringLiteral("1"));
    customercode = text("customercode", QString());
    b_pelaths = 0;
    const db::Result customer = edatabase->query(statements::default_customer(customercode));
    if (!customer.empty()) b_pelaths = int(customer.rows.front().toInt(QStringLiteral("Aa")));
    subcategory = text("subcategory", QStringLiteral("67"));
    b_eiserxomena = text("inbound", QStringLiteral("94"));
    b_exerxomena = text("outbound", QStringLiteral("95"));
    b_canceled = text("canceled", QStringLiteral("91"));
    b_zerodoc = text("zerodoc", QString());
    printing.b_printer = text("printer", QString());
    printing.b_lpt = number("lpt", QStringLiteral("1"));
    printing.b_lptdos = flag("lptdos", QStringLiteral("1"));
    printing.b_lptreverse = number("lptreverse", QStringLiteral("1"));
    printing.b_lptleftmargin = flag("lptleftmargin", QStringLiteral("0"));
    printing.b_lptcondensed = flag("lptcondensed", QStringLiteral("0"));
    printing.receiptform = text("receiptform", QString());
    printing.bookformin = text("bookformin", QString());
    printing.bookformout = text("bookformout", QString());
    printing.ticketform = text("ticketform", QString());
    printing.check_services = text("check_services", QString());
    printing.check_days = text("check_days", QString());
    printing.check_documents = text("check_documents", QString());
    subscription = text("subscription", QStringLiteral("122"));
    euplates = flag("euplates", QStringLiteral("1"));
    customer_plate = flag("customer_plate", QStringLiteral("0"));
    similar_plate = flag("similar_plate", QStringLiteral("1"));
    printing.b_pixelsperinch = number("pixelsperinch", QStringLiteral("96"));
    printing.font_name = text("font_name", QStringLiteral("Lucida Console"));
    printing.font_size = number("font_size", QStringLiteral("9"));
    timokatalogos_prin = flag("productlist_before", QStringLiteral("0"));

    // Relative template names are found in the program folder, which cur names by now.
    printing.folder = cur;
    printing.b_eiserxomena = b_eiserxomena;
    printing.b_exerxomena = b_exerxomena;
    printing.b_canceled = b_canceled;
    printing.decimals = PrintDecimals{dekadikan_s, dekadikan_f, dekadikan_p};
}

void Tmainpark::open_session_tables() {
    // The appending tables and the lists their columns look up must have every column the kiosk binds.
    for (const char* table : {"pvlhseis", "grammes", "kinhseis", "xrhstes", "eidhpar", "monades"})
        statements::check_columns(*edatabase, QString::fromLatin1(table));
    edatabase->query(statements::open_pvlhseis());
    edatabase->query(statements::open_grammes());
    edatabase->query(statements::open_kinhseis());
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
