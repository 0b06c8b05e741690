// A stay from entry to sale and its cancellation, written by the kiosk form into a real database.

#include "business_fixture.h"

namespace {

using business_test::BusinessTest;

TEST_F(BusinessTest, TypicalStayFromEntryToSale) {
    start();
    enter("ABE1234");
    EXPECT_FALSE(visible("messagedlg_"));
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Ariumospar" = 7 )"
                    R"(and "Pinakida" = 'ABE1234' and "Sxetiko" is null)"),
              1);
    EXPECT_EQ(counter(94), 8);
    EXPECT_EQ(count(R"(select count(*) as n from "grammes" g join "pvlhseis" p on g."Aapar" = p."Aa" )"
                    R"(where p."Parastatiko" = 94 and g."Timh" = 0 and g."Posothta" = 0)"),
              1);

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
    EXPECT_EQ(h.toText("Sxetika"), QStringLiteral("Αεσ ΕΙΣ#7"));
    EXPECT_NEAR(h.toDouble("synolo_"), 6.2, 1e-9);
    EXPECT_NEAR(h.toDouble("synolofpa_"), 5, 1e-9);
    const db::Row line =
        other().query(R"(select * from "grammes" where "Aapar" = ?)", {h.toInt("Aa")}).rows.at(0);
    EXPECT_NEAR(line.toDouble("Posothta") * line.toDouble("Timh"), 5, 1e-9);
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
    send("IWButton2", "click");
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 95)"), 0);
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

    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("akyrwtikob"));
    send("akyrwtikob", "click");
    // The same sale once more: it already has its cancellation.
    form->control("pinakida").setText("ABE1234");
    form->akyrwtikobClick(web::Event{});
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 91 and "synolo_" = 12.4)"),
              1);
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Sxetiko" is null)"),
              1);
}

}  // namespace
