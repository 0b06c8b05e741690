// The form model on its own: change tracking and which controls take events.

#include "platform/web/form.h"

#include <gtest/gtest.h>

namespace {

using web::Kind;

// takePending hands over the recorded changes and clears them, so each call shows only what
// happened since the one before. Setting a text to its present value records nothing.
TEST(FormModel, SettersRecordOnlyRealChanges) {
    web::Form f("t");
    auto& label = f.add(Kind::Label, "l", "", QRect(0, 0, 10, 10));
    // Discards what adding the label recorded, so that the checks below see only the setters.
    f.takePending();
    label.setText("");  // unchanged
    label.setTag(5);    // server-side only
    EXPECT_TRUE(f.takePending().changes.empty());
    label.setText("x");
    label.setBounds(QRect(1, 0, 10, 10));
    auto p = f.takePending();
    EXPECT_EQ(p.changes["l"], (std::set<web::Property>{web::Property::Text, web::Property::Bounds}));
    EXPECT_TRUE(f.takePending().changes.empty());
    EXPECT_THROW(f.add(Kind::Label, "l", "", QRect()), std::invalid_argument);
    EXPECT_THROW(f.control("none"), std::out_of_range);
}

// Two panels at the top level, one with a button a level deeper, show that a modal panel admits
// its whole subtree and shuts out the rest.
TEST(FormModel, TheTopmostShownModalPanelTakesTheEvents) {
    web::Form f("t");
    f.add(Kind::Button, "outside", "", QRect());
    auto& low = f.add(Kind::Region, "low", "", QRect());
    f.add(Kind::Button, "inLow", "low", QRect());
    auto& high = f.add(Kind::Region, "high", "", QRect());
    f.add(Kind::Region, "nested", "high", QRect());
    f.add(Kind::Button, "deep", "nested", QRect());
    f.add(Kind::Timer, "timer", "", QRect());
    f.addModalPanel("low");
    f.addModalPanel("high");
    // The panel created first gets the higher order, so the last row can't pass by order of
    // creation alone.
    low.setZ(10);
    high.setZ(5);
    struct Case {
        bool lowShown, highShown;
        bool outside, inLow, deep;
    };
    const Case cases[] = {
        {false, false, true, false, false},  // hidden panels cover nothing (and hide their content)
        {true, false, false, true, false},
        {false, true, false, false, true},
        {true, true, false, true, false},  // both shown: the higher stacking order wins
    };
    for (const Case& c : cases) {
        low.setVisible(c.lowShown);
        high.setVisible(c.highShown);
        EXPECT_EQ(f.accepts("outside"), c.outside);
        EXPECT_EQ(f.accepts("inLow"), c.inLow);
        EXPECT_EQ(f.accepts("deep"), c.deep);
        // A timer outside both panels goes on taking events whatever is shown.
        EXPECT_TRUE(f.accepts("timer"));
    }
    high.setZ(10);  // equal stacking order: the one created later is on top
    EXPECT_TRUE(f.accepts("deep"));
    EXPECT_FALSE(f.accepts("inLow"));
}

TEST(FormModel, FieldsApplyOnlyToControlsThatTakeEvents) {
    web::Form f("t");
    auto& shown = f.add(Kind::Edit, "shown", "", QRect());
    shown.setUpperCase(true);
    shown.setMaxLength(3);
    auto& hidden = f.add(Kind::Edit, "hidden", "", QRect());
    hidden.setVisible(false);
    f.add(Kind::ComboBox, "combo", "", QRect()).setComboItems({{"k", "K"}});
    f.takePending();
    f.applyFields({{"shown", "abcd"}, {"hidden", "x"}, {"combo", "k"}, {"unknown", "y"}});
    EXPECT_EQ(shown.text(), "ABC");
    EXPECT_EQ(hidden.text(), "");
    EXPECT_EQ(f.control("combo").selectedKey(), "k");
    EXPECT_TRUE(f.takePending().changes.empty());  // the page shows these already
    // One bad value refuses the whole set.
    EXPECT_THROW(f.applyFields({{"shown", "zz"}, {"combo", "nope"}}), web::EventRefused);
    EXPECT_EQ(shown.text(), "ABC");
    EXPECT_EQ(f.control("combo").noSelectionText(), "-- No Selection --");
    // A combo sent back as it stands changes nothing, even when the form has since dropped the
    // item it names: the other fields still apply.
    f.control("combo").setSelectedKey("dropped");
    f.applyFields({{"shown", "xy"}, {"combo", "dropped"}});
    EXPECT_EQ(shown.text(), "XY");
    EXPECT_EQ(f.control("combo").selectedKey(), "dropped");
}

}  // namespace

namespace {

// Fields sent again as they were change nothing; any move of a field since, by the form or by a
// request, a control shown since, or one added since, makes them count again.
TEST(FormModel, FieldsSentAgainCountAgainOnceAnythingMoved) {
    web::Form f("t");
    auto& a = f.add(Kind::Edit, "a", "", QRect());
    auto& hidden = f.add(Kind::Edit, "hidden", "", QRect());
    hidden.setVisible(false);
    a.setText("1");
    f.applyFields({{"a", "1"}});  // held

    f.applyFields({{"a", "2"}});  // a request moved it
    f.applyFields({{"a", "1"}});
    EXPECT_EQ(a.text(), "1");

    f.applyFields({{"a", "1"}});  // held again
    a.setText("server");          // the form moved it: the page's text wins again
    f.applyFields({{"a", "1"}});
    EXPECT_EQ(a.text(), "1");

    f.applyFields({{"a", "1"}, {"hidden", "h"}});  // the hidden one is not taken
    EXPECT_EQ(hidden.text(), "");
    hidden.setVisible(true);
    f.applyFields({{"a", "1"}, {"hidden", "h"}});
    EXPECT_EQ(hidden.text(), "h");

    f.applyFields({{"a", "1"}, {"hidden", "h"}, {"later", "x"}});  // names no control yet
    auto& later = f.add(Kind::Edit, "later", "", QRect());
    f.applyFields({{"a", "1"}, {"hidden", "h"}, {"later", "x"}});
    EXPECT_EQ(later.text(), "x");

    auto& list = f.add(Kind::ListBox, "list", "", QRect());
    list.setItems({"r0", "r1"}, {"k0", "k1"});
    list.setSelected(0);
    f.applyFields({{"list", "k0"}});            // held
    list.setItems({"r1", "r0"}, {"k1", "k0"});  // the same key is another row now
    f.applyFields({{"list", "k0"}});
    EXPECT_EQ(list.selected(), 1);
}

}  // namespace
