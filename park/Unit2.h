#pragma once
// Tmainpark: the kiosk form of one browser session. Its handlers live in the .cpp files of this
// folder, named by what they do; each section below belongs to one of them.

#include "platform/web/form.h"

namespace park {

class Tmainpark : public web::Form {
public:
    Tmainpark();
    ~Tmainpark() override;

    // ---- form layout and session start (layout.cpp, session_start.cpp) ----

    // ---- users and login (users.cpp) ----

    // One row of `xrhstes`. `Kvdikos` is the password: it stays on the server.
    struct User {
        int Aa = 0;
        QString Onoma;
        QString Kvdikos;
    };
    std::vector<User> xrhstes;  // all users, database order
    int xrhstes_current = -1;   // index of the current user; -1 while there are none

    bool has_users() const { return !xrhstes.empty(); }
    int current_user_id() const;  // `Aa` of the current user; 0 without users
    // Binds the handlers of users, list, clock and keyboard; the constructor calls it once.
    void bind_session_handlers();
    void allaghxrhsthClick(const web::Event& e);
    void userlistColumns0Click(const web::Event& e);
    void passwordAsyncKeyDown(const web::Event& e);
    void IWButton25Click(const web::Event& e);
    void show_current_user();

    // ---- parked list and clock (parked_list.cpp) ----

    int prevage = 0;       // generator value the list was last loaded for; -1 after a failed read
    QString pinakidadate;  // entry-time text of the row chosen last
    bool list_look_again = false;  // reload once more on the tick after a change
    void IWTimer1AsyncTimer(const web::Event& e);
    void fill_list();
    void listapinAsyncClick(const web::Event& e);
    void lista_click();

    // ---- plate input and on-screen keyboard (keyboard.cpp) ----

    void IWButton3AsyncClick(const web::Event& e);   // any letter key
    void IWButton12AsyncClick(const web::Event& e);  // any digit key
    void IWButton26Click(const web::Event& e);       // "<"
    void pinakidaAsyncKeyDown(const web::Event& e);
    void pinakidaSubmit(const web::Event& e);
    void messagetextAsyncClick(const web::Event& e);
    void refreshpage();

    // ---- check-in (checkin.cpp) ----

    // ---- tariff and cost (tariff.cpp) ----

    // ---- check-out and sale document (checkout.cpp) ----

    // ---- cancellation (cancel.cpp) ----

    // ---- printing (printing.cpp) ----
};

}  // namespace park
