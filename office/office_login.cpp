// The office page's login: the users and codes of the kiosk, checked by the kiosk's own login
// step (and so its guard against guessing). Nothing of the car park is read before it succeeds.

#include "office/OfficeForm.h"

#include "common/CLogDisk.h"

namespace office {

namespace {
constexpr int kEnterKey = 13;
}

OfficeForm::OfficeForm(const QString& programFile)
    : web::Form(QStringLiteral("Ornis - Park - Γραφείο")),
      kiosk_(std::make_unique<park::Tmainpark>(programFile)),
      day_(QDate::currentDate()) {
    create_controls();
    bind_login();
    bind_views();
    show_login();
}

OfficeForm::~OfficeForm() = default;

void OfficeForm::bind_login() {
    on("userlist", web::EventKind::Click, [this](const web::Event& e) { userlistClick(e); });
    on("password", web::EventKind::KeyDown, [this](const web::Event& e) { passwordKeyDown(e); });
    on("login", web::EventKind::Click, web::Mode::Submit, [this](const web::Event& e) { loginClick(e); });
}

void OfficeForm::show_login() {
    std::vector<web::GridRow> rows;
    for (std::size_t i = 0; i < kiosk_->xrhstes.size(); ++i)
        rows.push_back(web::GridRow{QString::number(kiosk_->xrhstes[i].Aa),
                                    {kiosk_->xrhstes[i].Onoma},
                                    static_cast<int>(i) == kiosk_->xrhstes_current});
    control("userlist").setRows(std::move(rows));
    // A database without users is worked without a login, as at the kiosk.
    if (!kiosk_->has_users()) {
        setSignedIn(true);
        show_view(QStringLiteral("takings_view"));
        return;
    }
    control("userwin").setVisible(true);
    control("blackscreen").setVisible(true);
    setFocus("password");
}

void OfficeForm::userlistClick(const web::Event& e) {
    kiosk_->userlistColumns0Click(e);
    kiosk_->takePending();
    auto rows = control("userlist").rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].highlighted = static_cast<int>(i) == kiosk_->xrhstes_current;
    control("userlist").setRows(std::move(rows));
}

void OfficeForm::passwordKeyDown(const web::Event& e) {
    if (e.which == kEnterKey) loginClick(e);
}

void OfficeForm::loginClick(const web::Event& e) {
    auto& password = control("password");
    kiosk_->setClientAddress(clientAddress());
    kiosk_->password.setText(password.text());
    kiosk_->IWButton25Click(e);
    kiosk_->password.setText(QString());
    // The kiosk's messages (a wait after wrong codes) are this page's.
    for (const QString& text : kiosk_->takePending().alerts) alert(text);
    if (!kiosk_->signedIn()) return;
    password.setText(QString());
    setSignedIn(true);
    control("userwin").setVisible(false);
    control("blackscreen").setVisible(false);
    const auto& user = kiosk_->xrhstes.at(kiosk_->xrhstes_current);
    control("user_name").setText(QStringLiteral("Χρήστης: ") + user.Onoma);
    log(QStringLiteral("office: user %1 (%2) signed in from %3")
            .arg(user.Aa)
            .arg(user.Onoma, clientAddress().isEmpty() ? QStringLiteral("-") : clientAddress()));
    show_view(QStringLiteral("takings_view"));
}

void OfficeForm::log(const QString& line) {
    if (kiosk_->logdisk && kiosk_->logdisk->Active) kiosk_->logdisk->Log(line);
}

}  // namespace office
