// The users of the database and one try of a user's code, for whichever page asks: the same
// comparison, the same guard and the same log line on either page.

#include "park/user_login.h"

#include "park/statements.h"

namespace park {

std::vector<User> read_users(db::Executor& db) {
    std::vector<User> users;
    for (const db::Row& row : db.query(statements::users()).rows)
        users.push_back(User{static_cast<int>(row.toInt("Aa")), row.toText("Onoma"), row.toText("Kvdikos")});
    return users;
}

LoginTry try_code(LoginGuard::Mistakes& page, const QString& address, const User& user, const QString& code,
                  const QString& pageName, const std::function<void(const QString&)>& log) {
    LoginGuard& guard = LoginGuard::shared();
    if (const int wait = guard.wait_seconds(page, address); wait > 0)
        return {
            false,
            QStringLiteral("Πολλές λανθασμένες προσπάθειες. Δοκιμάστε ξανά σε %1 δευτερόλεπτα.").arg(wait)};
    if (code != user.Kvdikos) {
        // The first few mistakes change nothing and say nothing; then the page waits.
        const int wait = guard.failed(page, address);
        if (log)
            log(QStringLiteral("%1: wrong code for user %2 (%3) from %4, mistake %5")
                    .arg(pageName)
                    .arg(user.Aa)
                    .arg(user.Onoma, address.isEmpty() ? QStringLiteral("-") : address)
                    .arg(page.failures));
        if (wait > 0)
            return {false,
                    QStringLiteral("Λανθασμένος κωδικός. Δοκιμάστε ξανά σε %1 δευτερόλεπτα.").arg(wait)};
        return {};
    }
    guard.succeeded(page, address);
    return {true, QString()};
}

}  // namespace park
