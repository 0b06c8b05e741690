// The office page's start and login: the installation read as every page reads it, and the users
// and codes of the kiosk, checked by the kiosk's own login step (and so its guard against
// guessing). Nothing of the car park is read before the login succeeds.

#include "office/OfficeForm.h"

#include "common/CLogDisk.h"
#include "common/captions.h"
#include "common/kelvotools.h"
#include "park/login_panel.h"

namespace office {

namespace {

// The kiosk's duration label as its language file words it: only its caption is read.
QString duration_caption(const QString& languageFile) {
    struct DurationLabel : CaptionTarget {
        QString caption = QString::fromUtf8(park::kDurationCaption);
        std::vector<Component> captionComponents() override {
            return {Component{QStringLiteral("diarkeiac"), true, [this](const QString& c) { caption = c; }}};
        }
    } label;
    load_captions(label, languageFile);
    return label.caption;
}

}  // namespace

OfficeForm::OfficeForm(const QString& programFile, print::Printer& printer)
    : web::Form(QStringLiteral("Ornis - Park - Γραφείο")), printer_(printer), day_(QDate::currentDate()) {
    start(programFile);
    bind_login();
    bind_views();
    add_camera_reads_view();
    show_login();
}

OfficeForm::~OfficeForm() = default;

void OfficeForm::start(const QString& programFile) {
    // Regional formats, process-wide, as the kiosk sets them.
    refresh_regional_settings();
    session_.program_file = programFile;
    session_.find_folders();
    // The program's daily log, for the office's own lines.
    logdisk_ = park::open_daily_log(programFile, session_.logs);

    const park::SessionSettings::SettingsIni settings = session_.settings_ini();
    session_.read_decimals(settings);
    duration_caption_ = duration_caption(session_.language_file(settings));
    session_.choose_database(settings);
    if (session_.company_missing)
        log(QStringLiteral("office: the account's company database is missing; opened ") +
            session_.db_location);
    session_.enter_program_folder();
    session_.open_connection();
    session_.read_park_settings();
    users_ = park::read_users(database());
    current_user_ = users_.empty() ? -1 : 0;
}

void OfficeForm::bind_login() {
    on(userlist, web::EventKind::Click, [this](const web::Event& e) { userlistClick(e); });
    on(password, web::EventKind::KeyDown, [this](const web::Event& e) { passwordKeyDown(e); });
    on(login, web::EventKind::Click, web::Mode::Submit, [this](const web::Event& e) { loginClick(e); });
}

park::login_panel::Controls OfficeForm::login_controls() {
    return park::login_panel::Controls{userwin, blackscreen, userlist, password};
}

void OfficeForm::show_login() {
    park::login_panel::show_users(userlist, users_, current_user_);
    // A database without users is worked without a login, as at the kiosk.
    if (users_.empty()) {
        setSignedIn(true);
        show_view(takings_view);
        return;
    }
    park::login_panel::open(*this, login_controls());
}

void OfficeForm::userlistClick(const web::Event& e) {
    if (const int chosen = park::login_panel::user_of_row(users_, e.value); chosen >= 0)
        current_user_ = chosen;
    park::login_panel::show_users(userlist, users_, current_user_);
}

void OfficeForm::passwordKeyDown(const web::Event& e) {
    if (e.which == park::login_panel::kEnterKey) loginClick(e);
}

void OfficeForm::loginClick(const web::Event&) {
    if (current_user_ < 0) return;
    const park::User& user = users_.at(current_user_);
    if (!park::login_panel::log_in(*this, login_controls(), mistakes_, user, QStringLiteral("office"),
                                   [this](const QString& l) { log(l); }))
        return;
    user_name.setText(QStringLiteral("Χρήστης: ") + user.Onoma);
    log(QStringLiteral("office: user %1 (%2) signed in from %3")
            .arg(user.Aa)
            .arg(user.Onoma, clientAddress().isEmpty() ? QStringLiteral("-") : clientAddress()));
    show_view(takings_view);
}

void OfficeForm::log(const QString& line) {
    if (logdisk_ && logdisk_->Active) logdisk_->Log(line);
}

}  // namespace office
