// A stay from entry to sale and its cancellation, written by the kiosk form into a real database.

#include "business_fixture.h"

namespace {

using business_test::BusinessTest;

// Follows one plate through two documents: the entry (type 94), then the sale (type 95) that
// closes it. The settings name the customer by code and the attendant signs in by password, yet
// both documents must store the matching row keys, 5 and 3.
TEST_F(BusinessTest, TypicalStayFromEntryToSale) {
    park_ini("customercode=C-5");
    other().execute(R"(insert into "pelates" ("Aa", "Kvdikos") values (5, 'C-5'))");
    add_user(3, "Μαρία", "k3");
    start();
    send("IWButton25", "click", {{"password", "k3"}});
    enter("ABE1234");
    EXPECT_FALSE(visible("messagedlg_"));
    // Every document carries its series, the default customer, the payment and the attendant.
    const auto header = [&](int type) {
        return other()
            .query(R"(select * from "pvlhseis" where "Parastatiko" = ?)", {int64_t(type)})
            .rows.at(0);
    };
    const db::Row entry = header(94);
    EXPECT_EQ(entry.toText("Seira"), QStringLiteral("ΕΙΣ"));
    EXPECT_EQ(entry.toInt("Kvdikospelath"), 5);
    EXPECT_EQ(entry.toInt("Plhrvmh"), 1);
    EXPECT_EQ(entry.toInt("Xrhsths"), 3);
    EXPECT_EQ(entry.toText("Sxetika"), "");
    EXPECT_TRUE(entry.isNull("Sxolio"));
    // The entry takes the number its type's counter held, 7, and leaves the counter at 8 for the
    // next one. A null "Sxetiko" is what marks the stay as open.
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Ariumospar" = 7 )"
                    R"(and "Pinakida" = 'ABE1234' and "Sxetiko" is null)"),
              1);
    EXPECT_EQ(counter(94), 8);
    EXPECT_EQ(count(R"(select count(*) as n from "grammes" g join "pvlhseis" p on g."Aapar" = p."Aa" )"
                    R"(where p."Parastatiko" = 94 and g."Timh" = 0 and g."Posothta" = 0)"),
              1);

    // Only the stored entry time moves, so the check-out has to price from the database and not
    // from the time the test ran.
    backdate_open_stay("ABE1234", 90);
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("proionta"));
    // 91 counted minutes: past the first tier, priced by the second.
    send("listaproiontvn", "click", {}, 0, "11");
    ASSERT_TRUE(visible("messagedlg_"));
    EXPECT_FALSE(visible("paramonh"));
    send("IWButton2", "click");

    const db::Result sale = other().query(R"(select * from "pvlhseis" where "Parastatiko" = 95)");
    ASSERT_EQ(sale.rows.size(), 1u);
    const db::Row& h = sale.rows.front();
    EXPECT_EQ(h.toInt("Ariumospar"), 3);
    // The reference is built from the entry document: the initials of its three-word title, then
    // its series and number, 7.
    EXPECT_EQ(h.toText("Sxetika"), QStringLiteral("Αεσ ΕΙΣ#7"));
    EXPECT_EQ(h.toText("Seira"), QStringLiteral("ΑΛΠ"));
    EXPECT_EQ(h.toText("Sxolio"), QStringLiteral("Ωριαία"));
    EXPECT_EQ(h.toInt("Kvdikospelath"), 5);
    EXPECT_EQ(h.toInt("Plhrvmh"), 1);
    EXPECT_EQ(h.toInt("Xrhsths"), 3);
    EXPECT_TRUE(h.isNull("Sxetiko"));
    const db::Row closed =
        other().query(R"(select * from "pvlhseis" where "Aa" = ?)", {entry.toInt("Aa")}).rows.at(0);
    // The link runs from entry to sale: filling the entry's "Sxetiko" with the sale's key ends the
    // stay, while the sale's own stays null until a cancellation points at it.
    EXPECT_EQ(closed.toInt("Sxetiko"), h.toInt("Aa"));
    EXPECT_EQ(closed.toText("Sxolio"), QStringLiteral("Ωριαία"));
    // The second tier's 6,2 is a gross price; at 24% tax the net is 6.2 / 1.24 = 5.
    EXPECT_NEAR(h.toDouble("synolo_"), 6.2, 1e-9);
    EXPECT_NEAR(h.toDouble("synolofpa_"), 5, 1e-9);
    const db::Row line =
        other().query(R"(select * from "grammes" where "Aapar" = ?)", {h.toInt("Aa")}).rows.at(0);
    // The quantity is in hours, 1.5 here, so the unit price is 5 / 1.5, a repeating decimal.
    // Checking the product avoids depending on how it is rounded.
    EXPECT_NEAR(line.toDouble("Posothta") * line.toDouble("Timh"), 5, 1e-9);
    EXPECT_EQ(line.toText("KvdikosEidoys"), "PARK-HOUR");
    EXPECT_EQ(line.toDouble("fpa_"), 24);
    EXPECT_EQ(line.toText("monada_"), QStringLiteral("Ώρες"));
    // The movement row belongs to the sale, but its start must equal the backdated entry time.
    EXPECT_EQ(count(R"(select count(*) as n from "kinhseis" k join "pvlhseis" e on e."Sxetiko" = k."aapar" )"
                    R"(where e."Parastatiko" = 94 and k."Enarjh" = e."Hmeromhnia")"),
              1);
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Sxetiko" is null)"),
              0);
    EXPECT_EQ(counter(95), 4);
}

TEST_F(BusinessTest, ConfirmingAStayAnotherSessionEndedWritesNothing) {
    start();
    enter("ABE1234");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("listaproiontvn", "click", {}, 0, "10");
    // Meanwhile another session ends the stay.
    other().execute(R"(update "pvlhseis" set "Sxetiko" = 999 where "Parastatiko" = 94)");
    // The panel was opened while the stay was still open, so the confirmation must check the stay
    // again before writing.
    send("IWButton2", "click");
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 95)"), 0);
    // An unchanged counter shows that the refused sale used up no number.
    EXPECT_EQ(counter(95), 3);
    EXPECT_FALSE(visible("messagedlg_"));
}

TEST_F(BusinessTest, CancellationReopensTheStayOnceOnly) {
    start();
    enter("ABE1234");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("listaproiontvn", "click", {}, 0, "10");
    send("IWButton2", "click");
    ASSERT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Sxetiko" is null)"),
              0);

    // The plate is no longer parked, so this check opens the entry panel, which offers the
    // cancellation.
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("akyrwtikob"));
    send("akyrwtikob", "click");
    EXPECT_FALSE(visible("messagedlg_"));
    EXPECT_EQ(text("pinakida"), "");
    EXPECT_TRUE(listed(*form, "ABE1234"));
    // The same sale once more: it already has its cancellation.
    form->control("pinakida").setText("ABE1234");
    // The plate is parked again and its panel would not offer this button, so the handler is
    // called directly, with the field the first cancellation emptied filled in again.
    form->akyrwtikobClick(web::Event{});
    // The cancellation carries the wash's gross total, 10 * 1.24 = 12.4. A second one would make
    // the count 2.
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 91 and "synolo_" = 12.4)"),
              1);
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Sxetiko" is null)"),
              1);
}

}  // namespace
