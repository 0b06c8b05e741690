#pragma once
// The user window the kiosk and the office page both show before anything of the car park: the
// users' names in a list, the chosen one marked, and one try of the typed code through the shared
// guard. Each page lays its window out and says what follows a login; this is the rest.

#include "park/user_login.h"
#include "platform/web/form.h"

#include <functional>
#include <vector>

namespace park::login_panel {

// The controls of a page's user window.
struct Controls {
    web::Control& window;  // `userwin`
    web::Control& cover;   // `blackscreen`, under the window
    web::Control& users;   // `userlist`: one row per user, its link the user's `Aa`
    web::Control& code;    // `password`
};

inline constexpr int kEnterKey = 13;

// The list of users with the chosen one (`current`, -1 for none) marked.
void show_users(web::Control& list, const std::vector<User>& users, int current);

// The user whose row link was clicked; -1 when none has it.
int user_of_row(const std::vector<User>& users, const QString& link);

// The window over its cover with the code field focused; the page is not signed in until a code
// is right.
void open(web::Form& page, const Controls& panel);

// One try of the typed code for the user. Right: the field is emptied, the window and its cover
// go and the page is signed in. Wrong: the guard's alert, if it has one, is shown. pageName
// begins the log line of a wrong code ("park", "office").
bool log_in(web::Form& page, const Controls& panel, LoginGuard::Mistakes& mistakes, const User& user,
            const QString& pageName, const std::function<void(const QString&)>& log);

}  // namespace park::login_panel
