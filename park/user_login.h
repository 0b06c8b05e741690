#pragma once
// The users of the database and one try of a user's code, shared by the kiosk and the office
// page: the same comparison and the same LoginGuard, so a lock-out holds on both pages.

#include "park/login_guard.h"
#include "platform/db/database.h"

#include <QString>

#include <functional>
#include <vector>

namespace park {

// One row of `xrhstes`. `Kvdikos` is the password: it stays on the server.
struct User {
    int Aa = 0;
    QString Onoma;
    QString Kvdikos;
};

// All users, in database order.
std::vector<User> read_users(db::Executor& db);

// What a try of a code came to: signed in, or refused with the alert the page shows (empty
// for the first few mistakes, which say nothing).
struct LoginTry {
    bool signed_in = false;
    QString alert;
};

// One try of code for user from a page at address, through the shared guard; a wrong code
// leaves a line in log beginning with the page's name ("park", "office").
LoginTry try_code(LoginGuard::Mistakes& page, const QString& address, const User& user, const QString& code,
                  const QString& pageName, const std::function<void(const QString&)>& log);

}  // namespace park
