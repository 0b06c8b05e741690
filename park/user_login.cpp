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
    // The user's book is kept by number and name, so the kiosk and the office count together.
    const QString who = QString::number(user.Aa) + QLatin1Char(' ') + user.Onoma;
    if (const int wait = guard.wait_seconds(page, address, who); wait > 0)
        return {
            false,
            QStringLiteral("Πολλές λανθασμένες προσπάθειες. Δοκιμάστε ξανά σε %1 δευτερόλεπτα.").arg(wait)};
    if (code != user.Kvdikos) {
        // The first few mistakes change nothing and say nothing; then the page waits.
        const LoginGuard::Failure failure = guard.failed(page, address, who);
        // A guess spread over many addresses is told once, not try by try.
        if (log && failure.spread == LoginGuard::Spread::No)
            log(QStringLiteral("%1: wrong code for user %2 (%3) from %4, mistake %5")
                    .arg(pageName)
                    .arg(user.Aa)
                    .arg(user.Onoma, address.isEmpty() ? QStringLiteral("-") : address)
                    .arg(page.failures));
        if (log && failure.spread == LoginGuard::Spread::Began)
            log(QStringLiteral("%1: wrong codes for user %2 (%3) from %4 addresses, the last %5: the code is "
                               "being guessed across the network; further wrong codes for this user are "
                               "slowed and not logged one by one")
                    .arg(pageName)
                    .arg(user.Aa)
                    .arg(user.Onoma)
                    .arg(LoginGuard::kSpreadAddresses)
                    .arg(address.isEmpty() ? QStringLiteral("-") : address));
        if (failure.wait > 0)
            return {
                false,
                QStringLiteral("Λανθασμένος κωδικός. Δοκιμάστε ξανά σε %1 δευτερόλεπτα.").arg(failure.wait)};
        return {};
    }
    guard.succeeded(page, address, who);
    return {true, QString()};
}

}  // namespace park
