// Users and login: the user window guards the page until the chosen user's code is typed.

#include "session_fixture.h"

namespace session_test {
namespace {

using LoginTest = SessionTest;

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

TEST_F(LoginTest, OnlyTheExactCodeOfTheCurrentUserLogsIn) {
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
    EXPECT_EQ(form->takePending().focus, "pinakida");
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
    EXPECT_EQ(form->takePending().focus, "pinakida");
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
    EXPECT_EQ(form->takePending().focus, "password");
}

}  // namespace
}  // namespace session_test
