// The form model on its own: change tracking and which controls take events.

#include "platform/web/form.h"

#include <gtest/gtest.h>

namespace {

using web::Kind;

TEST(FormModel, SettersRecordOnlyRealChanges) {
    web::Form f("t");
    auto& label = f.add(Kind::Label, "l", "", QRect(0, 0, 10, 10));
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
