#pragma once
// What every page of the program reads when it starts, in named steps: the folders, settings.ini
// (decimals, language, database, search lines), the connection and park.ini. The kiosk form and
// the office page both start from it; each page writes its own log lines about it.

#include "park/printing.h"
#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <memory>

class TLogDisk;

namespace park {

// The program's daily log as every page of it writes there: one file per day in the log folder,
// each line with its time, written as it comes. Inactive: the page writes nothing.
std::unique_ptr<TLogDisk> open_daily_log(const QString& programFile, bool active);

// The kiosk's duration label before a language file words it: every price analysis line
// carries it.
inline constexpr const char* kDurationCaption = "Διάρκεια:";

class SessionSettings {
  public:
    // settings.ini of the base folder: its [General] and [DB] values.
    struct SettingsIni {
        QString file;
        QString general(const char* key, const QString& def) const;
        QString db(const char* key, const QString& def) const;
    };

    // The base and personal folders (created when missing), and whether the daily log writes.
    void find_folders();
    SettingsIni settings_ini() const { return SettingsIni{cur + QStringLiteral("settings.ini")}; }
    void read_decimals(const SettingsIni& settings);
    // The page captions' language file of the program.
    QString language_file(const SettingsIni& settings) const;
    // The database location (the account's company, or the main database when a local company
    // file is missing: company_missing tells) and the connection settings.
    void choose_database(const SettingsIni& settings);
    // The language code and the look-alike lines plate searches use.
    void read_search_lines(const SettingsIni& settings);
    // From here on the program's own files are found beside the program.
    void enter_program_folder();
    void open_connection();
    // Reads park.ini in its order, looking up the default service and customer on the way.
    void read_park_settings();

    QString program_file;
    QString cur;      // base folder during start, then the program folder
    QString tempcur;  // personal folder
    QString company_file;
    QString db_location;           // the database location finally used
    bool logs = true;              // settings.ini's Logs: whether the daily log writes
    bool company_missing = false;  // the account's company database was not found

    int dekadikan_m = 2, dekadikan_s = 2, dekadikan_f = 0, dekadikan_p = 0;
    QString dekadika_m, dekadika_s, dekadika_f, dekadika_p;
    QString curprice_format;  // display format of the service list's price, e.g. "0.00"

    QString lang_id;
    QStringList lang_search_listbox;  // lines of the search file

    db::ConnectParams connect_params;
    bool sqlmonitor = false;
    std::unique_ptr<db::Connection> edatabase;

    // park.ini
    QString productcode;
    int b_proion = 0;  // the default service's Aa
    QString b_kvdikos, b_perigrafh, b_monada_;
    int b_fpa = 0, b_monada = 0;
    bool b_vatincluded = true;
    QString b_payment;
    QString customercode;
    int b_pelaths = 0;
    QString subcategory, b_eiserxomena, b_exerxomena, b_canceled, b_zerodoc;
    QString subscription;
    bool euplates = true, customer_plate = false, similar_plate = true;
    bool timokatalogos_prin = false;
    // The printer, templates, book port and receipt check of park.ini, with the folder, the
    // document types and the decimals the printouts use: complete once park.ini is read.
    PrintSettings printing;
};

}  // namespace park
