// The start-up reading shared by the pages: settings.ini, the company database, the connection
// and park.ini, and the daily log each page opens. Nothing here writes to that log: the page that
// reads says what it read.

#include "park/session_settings.h"

#include "common/CLogDisk.h"
#include "common/ini_utf8.h"
#include "common/kelvotools.h"
#include "common/paths.h"
#include "park/db_choice.h"
#include "park/settings_values.h"
#include "park/statements.h"
#include "platform/db/attachment_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace park {

// The caller owns the log and gets an object even when active is false, so the result needs no
// null test.
std::unique_ptr<TLogDisk> open_daily_log(const QString& programFile, bool active) {
    auto log = std::make_unique<TLogDisk>(programFile, QStringLiteral("Ornis - Park"));
    log->setFileNameFormat(ffDateFormat);
    log->setFileSavePath(spLogDirectory);
    log->LogWithTime = true;
    log->IgnoreHeader = true;
    log->ContinuousWrite = true;
    log->Active = active;
    log->Loaded();
    return log;
}

using ini_utf8::ini_value;

namespace {

// Each Dekadika value: the low 8 bits of the number read, and that many "0", at most 15.
void dekadika(const QString& text, const QString& key, int& count, QString& zeros) {
    // The count and the zeros can differ: 3 gives 3 and "000", 258 gives 2 and "00", but 20 gives
    // a count of 20 with only 15 zeros.
    count = whole_number(text, QStringLiteral("settings.ini"), key) & 0xFF;
    zeros = QString(std::min(count, 15), QLatin1Char('0'));
}

}  // namespace

// The struct holds only the file's path, not its values, so each lookup goes through ini_value.
// Keys must stay within Latin-1.
QString SessionSettings::SettingsIni::general(const char* key, const QString& def) const {
    return ini_value(file, QStringLiteral("General"), QString::fromLatin1(key), 1, def);
}

QString SessionSettings::SettingsIni::db(const char* key, const QString& def) const {
    return ini_value(file, QStringLiteral("DB"), QString::fromLatin1(key), 1, def);
}

void SessionSettings::find_folders() {
    // Must be set first: settings_ini() on the next line builds its path from cur, and so does
    // tempcur.
    cur = base_folder(program_file);
    logs = yes_no(settings_ini().general("Logs", QStringLiteral("1")), QStringLiteral("settings.ini"),
                  QStringLiteral("Logs"));
    // The personal folder of the account the program runs as.
    tempcur = cur + QStringLiteral("personal/") + account_name() + QLatin1Char('/');
    // mkpath also creates missing parent folders and accepts a folder that already exists.
    // choose_database later looks for the account's company file in it.
    QDir().mkpath(tempcur);
}

// Has to run before read_park_settings, which copies three of these counts into the print
// settings.
void SessionSettings::read_decimals(const SettingsIni& settings) {
    dekadika(settings.general("Dekadika_m", QStringLiteral("2")), QStringLiteral("Dekadika_m"), dekadikan_m,
             dekadika_m);
    dekadika(settings.general("Dekadika_s", QStringLiteral("2")), QStringLiteral("Dekadika_s"), dekadikan_s,
             dekadika_s);
    dekadika(settings.general("Dekadika_f", QStringLiteral("0")), QStringLiteral("Dekadika_f"), dekadikan_f,
             dekadika_f);
    dekadika(settings.general("Dekadika_p", QStringLiteral("0")), QStringLiteral("Dekadika_p"), dekadikan_p,
             dekadika_p);
    // Built after dekadika_m is filled: a count of 2 gives "0.00", 3 gives "0.000".
    curprice_format = QStringLiteral("0.") + dekadika_m;
}

QString SessionSettings::language_file(const SettingsIni& settings) const {
    // completeBaseName drops only the last suffix, so "kiosk.v2.exe" gives "kiosk.v2" and, for
    // "el", the file language/el/kiosk.v2.lng. The path hangs on cur, so it must be asked for
    // before enter_program_folder changes it.
    const QString programName = QFileInfo(program_file).completeBaseName();
    const QString language = settings.general("language", QStringLiteral("el"));
    return cur + QStringLiteral("language/") + language + QLatin1Char('/') + programName +
           QStringLiteral(".lng");
}

// Works in layers: settings.ini gives the user and location, the account's company is applied over
// them, and a missing local file sends the location back to settings.ini. Nothing is opened here;
// open_connection uses the parameters left in connect_params.
void SessionSettings::choose_database(const SettingsIni& settings) {
    // Database user and location.
    const QString mainDatabase = cur + QStringLiteral("dbs/main.fdb");
    DbChoice choice;
    choice.user = settings.db("username", QStringLiteral("SYSDBA"));
    choice.password = settings.db("password", QStringLiteral("plumbdove"));
    choice.location = settings.db("path", mainDatabase);

    // The company chosen for this account.
    const QString user = account_name();
    // The account name appears twice, as folder and as file: account "kiosk" reads
    // personal/kiosk/kiosk.prv.
    company_file = tempcur + user + QStringLiteral(".prv");
    choice = apply_company(
        ini_value(company_file, QStringLiteral("Login"), QStringLiteral("xrhshetairia"), 1, QString()),
        choice);

    // A local company database that does not exist: the main database instead.
    company_missing = is_local_location(choice.location) && !QFileInfo::exists(choice.location);
    // Only the location goes back; user and password stay as apply_company returned them. A
    // location that is not local is not tested, as QFileInfo sees just this machine's file system,
    // so company_missing stays false for it.
    if (company_missing) choice.location = settings.db("path", mainDatabase);
    db_location = choice.location;

    // The connection.
    const int port = whole_number(settings.db("port", QStringLiteral("3050")), QStringLiteral("settings.ini"),
                                  QStringLiteral("port"));
    const QString host = settings.db("host", QString());
    const QString library = settings.db("library", QString());
    // Must follow the fallback above, or the connection would still point at the missing file.
    connect_params = connection_params(choice, port, host, library);
    sqlmonitor = yes_no(settings.db("sqlmonitor", QStringLiteral("0")), QStringLiteral("settings.ini"),
                        QStringLiteral("sqlmonitor"));
}

void SessionSettings::read_search_lines(const SettingsIni& settings) {
    // Language code and the look-alike search lines.
    lang_id = settings.general("language", QStringLiteral("el"));
    // Cleared first so that a second call replaces the lines instead of adding to them.
    lang_search_listbox.clear();
    QFile search(cur + QStringLiteral("language/search_") + lang_id + QStringLiteral(".txt"));
    // A language without a search file is no error: lang_id keeps its code and the list stays
    // empty.
    if (search.open(QIODevice::ReadOnly)) {
        QTextStream in(&search);
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd()) lang_search_listbox << in.readLine();
    }
}

void SessionSettings::enter_program_folder() {
    // From here settings_ini(), language_file and read_search_lines would look in the program
    // folder, so those steps come earlier. read_park_settings comes later, because park.ini and
    // the templates are found through this folder.
    cur = program_folder(program_file);
}

// Needs connect_params and sqlmonitor from choose_database.
void SessionSettings::open_connection() {
    // Reconnecting after a lost connection is the database layer's. Pages share the program's
    // attachments to the database: a page holds one only while it uses it.
    edatabase = db::Connection::open(db::AttachmentPool::shared(connect_params));
    if (sqlmonitor) {
        // The trace goes to stderr, not to the daily log, and shows parameter values next to the
        // SQL. The lambda captures nothing, so it does not depend on this object's lifetime.
        edatabase->setMonitor([](const QString& sql, const db::Params& params) {
            QStringList values;
            for (const auto& p : params) values << db::describe(p);
            std::fprintf(stderr, "SQL: %s [%s]\n", qPrintable(sql), qPrintable(values.join(", ")));
        });
    }
}

void SessionSettings::read_park_settings() {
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
    // Codes are bound into statements as numbers: a value that is not one stops the start here.
    auto codes = [&](const char* key, const QString& def, bool may_be_empty = false) {
        return code_list(text(key, def), fileName, QString::fromLatin1(key), may_be_empty);
    };
    auto one_code = [&](const char* key, const QString& def, bool may_be_empty = false) {
        return code(text(key, def), fileName, QString::fromLatin1(key), may_be_empty);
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
    b_payment = codes("payment", QStringLiteral("1"));
    customercode = text("customercode", QString());
    b_pelaths = 0;
    const db::Result customer = edatabase->query(statements::default_customer(customercode));
    if (!customer.empty()) b_pelaths = int(customer.rows.front().toInt(QStringLiteral("Aa")));
    subcategory = one_code("subcategory", QStringLiteral("67"));
    b_eiserxomena = one_code("inbound", QStringLiteral("94"));
    b_exerxomena = codes("outbound", QStringLiteral("95"));
    b_canceled = one_code("canceled", QStringLiteral("91"));
    b_zerodoc = one_code("zerodoc", QString(), true);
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
    printing.check_days = one_code("check_days", QString(), true);
    printing.check_documents = codes("check_documents", QString(), true);
    subscription = one_code("subscription", QStringLiteral("122"), true);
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

}  // namespace park
