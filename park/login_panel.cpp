/*
 * Shows the user list, finds the user behind a clicked row, and opens or closes the window around
 * a try of the code. Rows are linked by Aa as text, so show_users and user_of_row must format it
 * alike.
 */
#include "park/login_panel.h"

namespace park::login_panel {

void show_users(web::Control& list, const std::vector<User>& users, int current) {
    std::vector<web::GridRow> rows;
    rows.reserve(users.size());
    for (std::size_t i = 0; i < users.size(); ++i)
        rows.push_back(
            web::GridRow{QString::number(users[i].Aa), {users[i].Onoma}, static_cast<int>(i) == current});
    list.setRows(std::move(rows));
}

int user_of_row(const std::vector<User>& users, const QString& link) {
    for (std::size_t i = 0; i < users.size(); ++i)
        if (QString::number(users[i].Aa) == link) return static_cast<int>(i);
    return -1;
}

void open(web::Form& page, const Controls& panel) {
    page.setSignedIn(false);
    page.setFocus(panel.code);
    panel.window.setVisible(true);
    panel.cover.setVisible(true);
}

bool log_in(web::Form& page, const Controls& panel, LoginGuard::Mistakes& mistakes, const User& user,
            const QString& pageName, const std::function<void(const QString&)>& log) {
    const LoginTry tried = try_code(mistakes, page.clientAddress(), user, panel.code.text(), pageName, log);
    if (!tried.alert.isEmpty()) page.alert(tried.alert);
    if (!tried.signed_in) return false;
    // Reached only after a successful try; a failed one returns earlier and leaves the typed text,
    // the window and its cover as they were.
    panel.code.setText(QString());
    page.setSignedIn(true);
    panel.window.setVisible(false);
    panel.cover.setVisible(false);
    return true;
}

}  // namespace park::login_panel
