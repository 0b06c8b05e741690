// Plate input: the on-screen keys, the physical keyboard, "<" and Enter.

#include "session_fixture.h"

#include <QDateTime>

namespace session_test {
namespace {

using KeyboardTest = SessionTest;

TEST_F(KeyboardTest, OnScreenKeysKeepThePlateShape) {
    start();
    struct Case {
        const char* start;  // plate before the keys
        const char* keys;   // captions pressed in turn; '<' is the rub-out key
        const char* plate;
        bool durationReset;
    };
    const Case cases[] = {
        {"", "1", "", false},  // digits only after three letters
        {"", "1ABE", "ABE", true},
        {"", "ABEZ", "ABE", true},  // a fourth letter is ignored
        {"", "ABE1234", "ABE1234", true},
        {"AB", "1", "AB", false},
        {"ABE1234", "K", "K", true},  // a full plate starts over with the letter
        {"ABE1234", "5", "", false},  // ... and a digit clears it and is dropped
        {"ABE123", "4", "ABE1234", false},
        {"", "<", "", false},
        {"ABE1", "<", "ABE", true},
        {"ABE1234", "<<<<<A", "ABA", true},
        {"ABE", "<9", "AB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.keys);
        form->control("pinakida").setText(c.start);
        form->control("diarkeia").setText("05:00:00");
        for (const char* k = c.keys; *k; ++k) send(key(QChar(*k)), "click", {{"pinakida", text("pinakida")}});
        EXPECT_EQ(text("pinakida"), c.plate);
        EXPECT_EQ(text("diarkeia"), c.durationReset ? "00:00:00" : "05:00:00");
    }
}

TEST_F(KeyboardTest, AKeyTypesItsCaption) {
    start();
    // A language file may give a key another caption.
    form->control(key('A')).setText("Q");
    click(key('Q'));
    EXPECT_EQ(text("pinakida"), "Q");
    EXPECT_EQ(told().focus, "pinakida");
}

struct Typed {
    const char* typed;
    const char* plate;
};

TEST_F(KeyboardTest, PhysicalKeyboardWithEuPlates) {
    start();
    const Typed cases[] = {
        {"ικυ1234", "IKY1234"},
        {"ΑΓΒ1234", "AB1234"},
        {"abc1234", "ABC1234"},
        {"ΧΥΖ-12345", "XYZ-123"},
        {"ά", "A"},
        {"ADF1234", "A1234"},
        {"ΣΩΨ1234", "1234"},
        {"ςΡΤ1", "PT1"},
        {"ΎΪΗ9", "YIH9"},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.typed);
        form->control("diarkeia").setText("05:00:00");
        send("pinakida", "keydown", {{"pinakida", c.typed}}, 65);
        EXPECT_EQ(text("pinakida"), c.plate);
        EXPECT_EQ(text("diarkeia"), "00:00:00");
    }
}

TEST_F(KeyboardTest, PhysicalKeyboardWithoutEuPlates) {
    park_ini("euplates=0");
    start();
    const Typed cases[] = {
        {"ΑΒΓ1234", "ΑΒΓ1234"},
        {"άβγ12345678", "ΑΒΓ12345678"},
        {"abc-1234 δξ", "ABC-1234 ΔΞ"},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.typed);
        send("pinakida", "keydown", {{"pinakida", c.typed}}, 65);
        EXPECT_EQ(text("pinakida"), c.plate);
    }
}

TEST_F(KeyboardTest, EnterSelectsTheFirstRowOfThePlateWithoutChoosingIt) {
    const QDateTime now = QDateTime::currentDateTime();
    add_stay("ABE1234", now.addSecs(-7200));
    add_stay("KEN2222", now.addSecs(-3600));
    add_stay("ABE1234", now.addSecs(-60));
    struct Case {
        const char* plate;
        int selected;  // after Enter; the newest row (2) is chosen when the list fills
    };
    // A plate parked twice selects the older row; a plate not parked, or only part of one,
    // leaves the selection where it was.
    for (const Case& c : {Case{"ABE1234", 0}, Case{"KEN2222", 1}, Case{"ABE123", 2}, Case{"XYZ9999", 2}}) {
        SCOPED_TRACE(c.plate);
        start();
        tick();
        auto& list = form->control("listapin");
        ASSERT_EQ(list.items().size(), 3);
        ASSERT_EQ(list.selected(), 2);
        form->control("diarkeia").setText("05:00:00");
        send("pinakida", "submit", {{"pinakida", c.plate}});
        EXPECT_EQ(list.selected(), c.selected);
        // Selecting is not choosing: the stay and its duration are left as they were.
        EXPECT_EQ(text("diarkeia"), "05:00:00");
    }
}

TEST_F(KeyboardTest, AClickOnTheMessageTextChangesNothing) {
    start();
    form->control("messagedlg_").setVisible(true);
    told();
    click("messagetext");
    const auto pending = told();
    EXPECT_TRUE(pending.changes.empty());
    EXPECT_TRUE(pending.alerts.isEmpty());
}

}  // namespace
}  // namespace session_test
