// Users and login: the user window over a black cover until the chosen user's code is typed.
// The codes never leave the server: the page gets names and ids only.

#include "park/Unit2.h"

#include "common/CLogDisk.h"
#include "park/login_panel.h"
#include "park/user_login.h"

namespace park {

// The number is the user's Aa from the database, not the position in xrhstes; with nobody chosen
// (xrhstes_current is -1) it is 0.
int Tmainpark::current_user_id() const {
    return xrhstes_current >= 0 ? xrhstes[xrhstes_current].Aa : 0;
}

void Tmainpark::bind_session_handlers() {
    on(allaghxrhsth, web::EventKind::Click, web::Mode::Submit,
       [this](const web::Event& e) { allaghxrhsthClick(e); });
    on(userlist, web::EventKind::Click, [this](const web::Event& e) { userlistColumns0Click(e); });
    on(password, web::EventKind::KeyDown, [this](const web::Event& e) { passwordAsyncKeyDown(e); });
    on(IWButton25, web::EventKind::Click, web::Mode::Submit,
       [this](const web::Event& e) { IWButton25Click(e); });

    on(IWTimer1, web::EventKind::Timer, [this](const web::Event& e) { IWTimer1AsyncTimer(e); });
    on(listapin, web::EventKind::Click, [this](const web::Event& e) { listapinAsyncClick(e); });

    // The letter keys share one handler and the digit keys another, so what tells the keys apart
    // has to come from the event.
    for (const QString& key : letter_keys())
        on(key, web::EventKind::Click, [this](const web::Event& e) { IWButton3AsyncClick(e); });
    for (const QString& key : digit_keys())
        on(key, web::EventKind::Click, [this](const web::Event& e) { IWButton12AsyncClick(e); });
    on(IWButton26, web::EventKind::Click, web::Mode::Submit,
       [this](const web::Event& e) { IWButton26Click(e); });
    on(pinakida, web::EventKind::KeyDown, [this](const web::Event& e) { pinakidaAsyncKeyDown(e); });
    on(pinakida, web::EventKind::Submit, [this](const web::Event& e) { pinakidaSubmit(e); });
    on(messagetext, web::EventKind::Click, [this](const web::Event& e) { messagetextAsyncClick(e); });
}

login_panel::Controls Tmainpark::login_controls() {
    return login_panel::Controls{userwin, blackscreen, userlist, password};
}

void Tmainpark::show_current_user() {
    login_panel::show_users(userlist, xrhstes, xrhstes_current);
    IWDBLabel1.setText(xrhstes_current >= 0 ? xrhstes[xrhstes_current].Onoma : QString());
}

// Reads the users afresh each time, so a changed code or a new user counts from the next change of
// user. The list and its index are set together because the index is used unchecked above 0, and
// the choice falls back to the first row.
void Tmainpark::allaghxrhsthClick(const web::Event&) {
    xrhstes = read_users(*edatabase);
    xrhstes_current = xrhstes.empty() ? -1 : 0;
    show_current_user();
    setFocus(pinakida);
    // A database without users is worked without a login.
    if (xrhstes.empty()) {
        setSignedIn(true);
        // Returns before the window opens: there is no code to compare, and an open window would
        // count as a pending login.
        write_held_log();
        return;
    }
    login_panel::open(*this, login_controls());
    hide_parked_data();
}

// The visible window is itself the login state; no separate flag is kept, so whatever shows or
// hides userwin also changes this answer.
bool Tmainpark::login_pending() {
    return userwin.visible();
}

void Tmainpark::hide_parked_data() {
    // Whoever stands at the page before the login sees no plates; the first tick after the login
    // fills the list again.
    listapin.setItems({});
    listapin.setSelected(-1);
    // Reset along with the items, since it would otherwise still describe rows the page no longer
    // holds.
    list_shown.reset();
    pinakida.setText(QString());
    diarkeia.setText(QStringLiteral("0"));
    pinakidadate.clear();
    prevage = 0;
    list_look_again = false;
}

void Tmainpark::userlistColumns0Click(const web::Event& e) {
    // A negative answer means the click names no user; the earlier choice then stays, and the
    // index never leaves the list.
    const int chosen = login_panel::user_of_row(xrhstes, e.value);
    if (chosen < 0) return;
    xrhstes_current = chosen;
    show_current_user();
}

void Tmainpark::passwordAsyncKeyDown(const web::Event& e) {
    if (e.which == login_panel::kEnterKey) IWButton25Click(e);
}

// Does nothing without a chosen user, which also keeps the index below valid. The code is compared
// with the row read when the window was opened, and login_mistakes carries this page's own count
// from one try to the next.
void Tmainpark::IWButton25Click(const web::Event&) {
    if (xrhstes_current < 0) return;
    const bool signed_in =
        login_panel::log_in(*this, login_controls(), login_mistakes, xrhstes[xrhstes_current],
                            QStringLiteral("park"), [this](const QString& line) {
                                // Without a log the line of a wrong code is dropped, and the try
                                // itself goes on as usual.
                                if (!logdisk) return;
                                logdisk->Log(line);
                                write_held_log();
                            });
    if (!signed_in) return;
    write_held_log();
    setFocus(pinakida);
}

}  // namespace park
