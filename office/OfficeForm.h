#pragma once
// The office page at "/$/office": the day's takings, the car park now, the price of any stay
// before it happens, the CSV export and a reprint of a document's receipt or ticket. It writes
// nothing to the database.

#include "office/takings.h"
#include "park/login_guard.h"
#include "park/login_panel.h"
#include "park/session_settings.h"
#include "park/tariff_calc.h"
#include "park/user_login.h"
#include "platform/print/printer.h"
#include "platform/print/system_printers.h"
#include "platform/web/form.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class TLogDisk;

namespace office {

class OfficeForm : public web::Form {
  public:
    // programFile as for the kiosk page: the installation's settings and database are found from
    // it. Reprints go to printer, as the kiosk's printouts go to its session printer.
    explicit OfficeForm(const QString& programFile, print::Printer& printer = print::systemPrinters());
    ~OfficeForm() override;

    // The page address the host serves this form at.
    static constexpr const char* kPath = "/$/office";

  private:
    // Designs the page before any control member below is bound.
    const bool designed_ = (create_controls(), true);

    // The view buttons and the signed-in user
    web::Control& b_takings = control(QStringLiteral("b_takings"));
    web::Control& b_stays = control(QStringLiteral("b_stays"));
    web::Control& b_preview = control(QStringLiteral("b_preview"));
    web::Control& b_reprint = control(QStringLiteral("b_reprint"));
    web::Control& b_export = control(QStringLiteral("b_export"));
    web::Control& user_name = control(QStringLiteral("user_name"));
    // Takings of a day
    web::Control& takings_view = control(QStringLiteral("takings_view"));
    web::Control& day = control(QStringLiteral("day"));
    web::Control& b_day = control(QStringLiteral("b_day"));
    web::Control& takings = control(QStringLiteral("takings"));
    // The car park now
    web::Control& stays_view = control(QStringLiteral("stays_view"));
    web::Control& stays = control(QStringLiteral("stays"));
    web::Control& subscriptions = control(QStringLiteral("subscriptions"));
    // The tariff preview
    web::Control& preview_view = control(QStringLiteral("preview_view"));
    web::Control& service = control(QStringLiteral("service"));
    web::Control& entry_time = control(QStringLiteral("entry_time"));
    web::Control& exit_time = control(QStringLiteral("exit_time"));
    web::Control& b_price = control(QStringLiteral("b_price"));
    web::Control& preview_price = control(QStringLiteral("preview_price"));
    web::Control& preview_line = control(QStringLiteral("preview_line"));
    web::Control& preview_analysis = control(QStringLiteral("preview_analysis"));
    // Reprint
    web::Control& reprint_view = control(QStringLiteral("reprint_view"));
    web::Control& reprint_type = control(QStringLiteral("reprint_type"));
    web::Control& reprint_number = control(QStringLiteral("reprint_number"));
    web::Control& b_reprint_go = control(QStringLiteral("b_reprint_go"));
    web::Control& reprint_status = control(QStringLiteral("reprint_status"));
    // The user window and its cover; the tick
    web::Control& blackscreen = control(QStringLiteral("blackscreen"));
    web::Control& userwin = control(QStringLiteral("userwin"));
    web::Control& userlist = control(QStringLiteral("userlist"));
    web::Control& password = control(QStringLiteral("password"));
    web::Control& login = control(QStringLiteral("login"));
    web::Control& tick = control(QStringLiteral("tick"));

  public:
    // ---- layout (office_layout.cpp) ----
    void create_controls();

    // ---- start and login (office_login.cpp) ----
    // The installation's settings, database and users, read as the kiosk reads them.
    void start(const QString& programFile);
    void bind_login();
    void show_login();
    park::login_panel::Controls login_controls();
    void userlistClick(const web::Event& e);
    void passwordKeyDown(const web::Event& e);
    void loginClick(const web::Event& e);

    // ---- views (office_views.cpp) ----
    void bind_views();
    void show_view(web::Control& region);
    void tickTimer(const web::Event& e);
    void refresh_view();
    // Takings of the day in the day field.
    void show_takings();
    Takings day_takings(const QDate& on);
    // Open stays with the price so far under each service, and the subscriptions valid today.
    void show_stays();
    // The services of the parking group, as the kiosk lists them.
    struct Service {
        int Aa = 0;
        QString Perigrafh, Shmeivseis;
        double Lianikh = 0, fpaT = 0;
    };
    std::vector<Service> services();
    // The price of a stay under a service, by the kiosk's pricing; entry is taken to the minute.
    tariff::Cost price(const Service& offered, const QDateTime& entry, const QDateTime& exit,
                       bool fromSubscription);
    void previewClick(const web::Event& e);
    void clear_preview();
    QString money(double value) const;

    // ---- tariff check (tariff_check_view.cpp) ----
    void create_tariff_check_controls();
    void tariffCheckClick(const web::Event& e);

    // ---- export (office_export.cpp) ----
    void exportClick(const web::Event& e);
    std::vector<QStringList> export_rows(const QDate& on);

    // ---- camera reads (camera_reads_view.cpp) ----
    // The view of a day's camera reads and its button, for an installation with cameras.
    void add_camera_reads_view();
    void show_camera_reads();

    // ---- backups (office_backup.cpp) ----
    void add_backup_controls();
    void show_backup_state();
    void backupClick();

    // ---- reprint (reprint.cpp) ----
    void reprintClick(const web::Event& e);
    // Prints the receipt or ticket of a document again; false when there is no such document.
    bool reprint(int type, int number);

  private:
    // The installation's settings, read at start as every page reads them.
    park::SessionSettings session_;
    // The office's own lines in the program's daily log.
    std::unique_ptr<TLogDisk> logdisk_;
    print::Printer& printer_;
    // The caption the kiosk's analysis lines carry for a duration, from its language file.
    QString duration_caption_;
    std::vector<park::User> users_;
    int current_user_ = -1;                // index in users_; -1 while there are none
    park::LoginGuard::Mistakes mistakes_;  // this page's wrong codes
    web::Control* view_ = nullptr;         // the region shown
    QDate day_;                            // the day the takings show
    int seen_generator_ = 0;               // document generator when the view was last read
    bool look_again_ = false;
    int shown_minute_ = -1;  // minute of the clock at the last tick

    // The camera reads' view; null without cameras.
    web::Control* camera_reads_view_ = nullptr;
    QDate reads_day_;  // the day it shows
    std::map<int, QString> names(const db::Statement& statement);
    db::Connection& database() { return *session_.edatabase; }
    int current_user_id() const { return current_user_ >= 0 ? users_[current_user_].Aa : 0; }
    void log(const QString& line);
};

}  // namespace office
