// Users and login: the user window guards the page until the chosen user's code is typed.

#include "common/CLogDisk.h"
#include "park/login_guard.h"
#include "session_fixture.h"

#include <QFile>
#include <QRegularExpression>

namespace session_test {
namespace {

using LoginTest = SessionTest;
using park::LoginGuard;

// Login tests whose clock the test moves: locks run out without waiting. The guard is shared by
// the whole process, so each test gives its pages addresses of their own.
class GuardedLoginTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        LoginGuard::shared().set_clock([this] { return now_; });
    }
    void TearDown() override {
        LoginGuard::shared().set_clock(&LoginGuard::Clock::now);
        SessionTest::TearDown();
    }
    void wait(std::chrono::seconds s) { now_ += s; }
    // Tries a code with the login button; returns the seconds the page's message asks to wait,
    // 0 without a message.
    static int attempt(park::Tmainpark& page, const QString& code) {
        const QStringList alerts = send_to(page, "IWButton25", "click", {{"password", code}}).pending.alerts;
        if (alerts.isEmpty()) return 0;
        const auto m = QRegularExpression(QStringLiteral("(\\d+) δευτερόλεπτα")).match(alerts.join(' '));
        EXPECT_TRUE(m.hasMatch()) << alerts.join(' ').toStdString();
        return m.captured(1).toInt();
    }

    LoginGuard::Clock::time_point now_ = LoginGuard::Clock::now();
};

TEST_F(LoginTest, StartShowsTheUserWindowOverTheBlackCoverWithTheFirstUserChosen) {
    add_user(7, "Μαρία", "m-code");
    add_user(3, "Γιώργος", "g-code");
    start();
    EXPECT_TRUE(visible("userwin"));
    EXPECT_TRUE(visible("blackscreen"));
    EXPECT_EQ(text("IWDBLabel1"), "Μαρία");
    EXPECT_EQ(form->current_user_id(), 7);
    const auto& rows = form->control("userlist").rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (web::GridRow{"7", {"Μαρία"}, true}));
    EXPECT_EQ(rows[1], (web::GridRow{"3", {"Γιώργος"}, false}));
}

TEST_F(GuardedLoginTest, OnlyTheExactCodeOfTheCurrentUserLogsIn) {
    add_user(1, "Μαρία", "Abc1");
    add_user(2, "Γιώργος", "xyz");
    start();
    struct Attempt {
        const char* typed;
        bool enterKey;  // Enter in the password field instead of the login button
        bool logsIn;
    };
    for (const Attempt& a :
         {Attempt{"wrong", false, false}, Attempt{"abc1", false, false}, Attempt{"ABC1", true, false},
          Attempt{"Abc1 ", false, false}, Attempt{"", true, false}, Attempt{"xyz", false, false},
          Attempt{"Abc1", true, true}}) {
        SCOPED_TRACE(a.typed);
        // Each try after the lock of the mistakes before it has run out.
        wait(LoginGuard::kLongestLock);
        const std::map<QString, QString> fields{{"password", a.typed}};
        if (a.enterKey)
            send("password", "keydown", fields, 13);
        else
            send("IWButton25", "click", fields);
        EXPECT_EQ(visible("userwin"), !a.logsIn);
        EXPECT_EQ(visible("blackscreen"), !a.logsIn);
        // A refused code stays in the field; an accepted one is cleared.
        EXPECT_EQ(text("password"), a.logsIn ? "" : a.typed);
    }
    EXPECT_EQ(form->current_user_id(), 1);
    EXPECT_EQ(told().focus, "pinakida");
}

TEST_F(LoginTest, OtherKeysInThePasswordFieldDoNothing) {
    add_user(1, "Μαρία", "abc");
    start();
    send("password", "keydown", {{"password", "abc"}}, 'C');
    EXPECT_TRUE(visible("userwin"));
}

TEST_F(LoginTest, ChoosingAnotherUserKeepsTheTypedTextAndChecksItAgainstThatUser) {
    add_user(1, "Μαρία", "abc");
    add_user(2, "Γιώργος", "xyz");
    start();
    send("IWButton25", "click", {{"password", "xyz"}});
    ASSERT_TRUE(visible("userwin"));
    send("userlist", "click", {}, 0, "2");
    EXPECT_EQ(text("IWDBLabel1"), "Γιώργος");
    EXPECT_EQ(text("password"), "xyz");
    EXPECT_FALSE(form->control("userlist").rows()[0].highlighted);
    EXPECT_TRUE(form->control("userlist").rows()[1].highlighted);
    // An id that only starts like a user's does not choose anybody.
    send("userlist", "click", {}, 0, "2 ");
    EXPECT_EQ(form->current_user_id(), 2);
    send("password", "keydown", {}, 13);
    EXPECT_FALSE(visible("userwin"));
    EXPECT_EQ(form->current_user_id(), 2);
}

TEST_F(LoginTest, AUserWithAnEmptyCodeLogsInWithAnEmptyField) {
    add_user(1, "Βάρδια", "");
    start();
    send("IWButton25", "click", {{"password", ""}});
    EXPECT_FALSE(visible("userwin"));
}

TEST_F(LoginTest, NothingOutsideTheUserWindowAcceptsAnEventWhileItIsOpen) {
    add_user(1, "Μαρία", "abc");
    start();
    struct Crafted {
        const char* control;
        const char* kind;
    };
    for (const Crafted& c :
         {Crafted{"kataxvrhsh", "click"}, Crafted{"IWButton3", "click"}, Crafted{"IWButton26", "click"},
          Crafted{"pinakida", "keydown"}, Crafted{"pinakida", "submit"}, Crafted{"listapin", "click"},
          Crafted{"allaghxrhsth", "click"}, Crafted{"IWButton2", "click"}}) {
        SCOPED_TRACE(c.control);
        EXPECT_THROW(send(c.control, c.kind, {{"pinakida", "ABE1234"}}), web::EventRefused);
        EXPECT_EQ(text("pinakida"), "");
    }
    // The clock goes on under the window.
    tick();
    EXPECT_NE(text("wra"), "-");
    EXPECT_TRUE(visible("userwin"));
}

TEST_F(LoginTest, WithoutUsersThePageIsUsableAtOnceAndChangeUserOnlyFocusesThePlate) {
    start();
    EXPECT_FALSE(visible("userwin"));
    EXPECT_FALSE(visible("blackscreen"));
    EXPECT_EQ(form->current_user_id(), 0);
    click("allaghxrhsth");
    EXPECT_FALSE(visible("userwin"));
    EXPECT_EQ(told().focus, "pinakida");
    click(key('A'));
    EXPECT_EQ(text("pinakida"), "A");
}

TEST_F(LoginTest, ChangeUserReadsTheUsersAgainAndStartsFromTheFirst) {
    add_user(1, "Μαρία", "abc");
    add_user(2, "Γιώργος", "xyz");
    start();
    send("userlist", "click", {}, 0, "2");
    send("IWButton25", "click", {{"password", "xyz"}});
    ASSERT_FALSE(visible("userwin"));
    add_user(5, "Ελένη", "e");
    click("allaghxrhsth");
    EXPECT_TRUE(visible("userwin"));
    EXPECT_TRUE(visible("blackscreen"));
    EXPECT_EQ(form->current_user_id(), 1);
    EXPECT_EQ(form->control("userlist").rows().size(), 3u);
    EXPECT_EQ(told().focus, "password");
}

// One mistake costs nothing; from the third on each wrong code locks the page for longer, up to a
// minute, and a correct code is refused until the lock has run out.
TEST_F(GuardedLoginTest, WrongCodesLockThePageForAGrowingWhile) {
    add_user(1, "Μαρία", "2468");
    start();
    form->setClientAddress("192.0.2.10");
    EXPECT_EQ(attempt(*form, "1111"), 0);
    EXPECT_EQ(attempt(*form, "2468"), 0);
    ASSERT_FALSE(visible("userwin"));

    click("allaghxrhsth");
    std::vector<int> locks;
    for (int i = 0; i < 10; ++i) {
        locks.push_back(attempt(*form, QString::number(1000 + i)));
        wait(std::chrono::seconds(locks.back()));
    }
    EXPECT_EQ(locks, (std::vector<int>{0, 0, 1, 2, 4, 8, 16, 32, 60, 60}));

    attempt(*form, "9999");
    wait(std::chrono::seconds(59));
    EXPECT_EQ(attempt(*form, "2468"), 1);
    EXPECT_TRUE(visible("userwin"));
    EXPECT_EQ(text("password"), "2468");
    wait(std::chrono::seconds(1));
    EXPECT_EQ(attempt(*form, "2468"), 0);
    EXPECT_FALSE(visible("userwin"));
}

// A new page from the same address inherits the lock; a page from another address does not,
// for another user (the user whose code was wrong is locked from every address).
TEST_F(GuardedLoginTest, TheLockFollowsTheAddressToNewPages) {
    add_user(1, "Μαρία", "2468");
    add_user(2, "Γιώργος", "1357");
    start();
    form->setClientAddress("192.0.2.20");
    for (const char* wrong : {"1", "2", "3"}) attempt(*form, wrong);

    park::Tmainpark again(program_file);
    again.setClientAddress("192.0.2.20");
    again.takePending();
    EXPECT_EQ(attempt(again, "2468"), 1);
    EXPECT_TRUE(again.control("userwin").visible());

    park::Tmainpark elsewhere(program_file);
    elsewhere.setClientAddress("192.0.2.21");
    elsewhere.takePending();
    EXPECT_EQ(attempt(elsewhere, "2468"), 1);
    send_to(elsewhere, "userlist", "click", {}, 0, "2");
    EXPECT_EQ(attempt(elsewhere, "1357"), 0);
    EXPECT_FALSE(elsewhere.control("userwin").visible());

    wait(std::chrono::seconds(1));
    EXPECT_EQ(attempt(again, "2468"), 0);
    EXPECT_FALSE(again.control("userwin").visible());
}

// Guessing a user's code from many addresses, each within its own free mistakes, is held to the
// pace one address gets: the user's lock counts wrong codes from everywhere, reaches the right
// code from a fresh address too, and the log tells of the spread guess once, not try by try.
TEST_F(GuardedLoginTest, WrongCodesFromManyAddressesLockTheUser) {
    add_user(5, "Μαρία", "2468");
    start();
    std::vector<int> locks;
    std::vector<std::unique_ptr<park::Tmainpark>> pages;
    for (int i = 0; i < 10; ++i) {
        pages.push_back(std::make_unique<park::Tmainpark>(program_file));
        pages.back()->setClientAddress(QStringLiteral("192.0.2.%1").arg(100 + i));
        pages.back()->takePending();
        locks.push_back(attempt(*pages.back(), QString::number(1000 + i)));
        wait(std::chrono::seconds(locks.back()));
    }
    EXPECT_EQ(locks, (std::vector<int>{0, 0, 1, 2, 4, 8, 16, 32, 60, 60}));

    attempt(*pages.back(), "9999");
    park::Tmainpark fresh(program_file);
    fresh.setClientAddress("192.0.2.200");
    fresh.takePending();
    EXPECT_EQ(attempt(fresh, "2468"), 60);
    EXPECT_TRUE(fresh.control("userwin").visible());
    wait(std::chrono::seconds(60));
    EXPECT_EQ(attempt(fresh, "2468"), 0);
    EXPECT_FALSE(fresh.control("userwin").visible());

    QFile log(form->logdisk->LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count("wrong code for user 5 (Μαρία)"), 2) << text.toStdString();
    EXPECT_EQ(text.count("being guessed across the network"), 1) << text.toStdString();
}

// Each wrong code leaves a line in the day's log naming the user and the address, never the code.
TEST_F(GuardedLoginTest, WrongCodesAreLoggedWithoutTheCode) {
    add_user(4, "Μαρία", "2468");
    start();
    form->setClientAddress("192.0.2.30");
    attempt(*form, "913579");
    wait(LoginGuard::kLongestLock);
    attempt(*form, "864200");
    QFile log(form->logdisk->LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count("wrong code for user 4 (Μαρία) from 192.0.2.30"), 2) << text.toStdString();
    EXPECT_FALSE(text.contains("913579"));
    EXPECT_FALSE(text.contains("864200"));
}

// Before the login the timer brings no plates, also when the user window comes back after work.
TEST_F(LoginTest, NoPlatesReachThePageBeforeTheLogin) {
    add_user(1, "Μαρία", "abc");
    add_stay("ABE1234", QDateTime::currentDateTime().addSecs(-3600), "A1");
    start();
    EXPECT_FALSE(form->signedIn());
    tick();
    tick();
    EXPECT_TRUE(form->control("listapin").items().isEmpty());
    EXPECT_NE(text("wra"), "-");

    send("IWButton25", "click", {{"password", "abc"}});
    EXPECT_TRUE(form->signedIn());
    tick();
    ASSERT_EQ(form->control("listapin").items().size(), 1);

    click("allaghxrhsth");
    EXPECT_FALSE(form->signedIn());
    EXPECT_TRUE(form->control("listapin").items().isEmpty());
    add_stay("BEZ2345", QDateTime::currentDateTime());
    tick();
    EXPECT_TRUE(form->control("listapin").items().isEmpty());

    send("IWButton25", "click", {{"password", "abc"}});
    tick();
    EXPECT_EQ(form->control("listapin").items().size(), 2);
}

}  // namespace
}  // namespace session_test
