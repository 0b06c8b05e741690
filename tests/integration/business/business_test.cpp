// A stay from entry to sale and its cancellation, written by the kiosk form into a real database.

#include "session_fixture.h"

#include <QDateTime>

namespace {

using session_test::SessionTest;

class BusinessTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        auto& db = other();
        db.execute(R"(insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values )"
                   R"((94, 'Απόδειξη εισόδου στάθμευσης', 1, 'ΕΙΣ', 7))");
        db.execute(R"(insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values )"
                   R"((95, 'Απόδειξη λιανικής πώλησης', 1, 'ΑΛΠ', 3))");
        db.execute(R"(insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values )"
                   R"((91, 'Ακυρωτικό παραστατικό', 1, 'ΑΚΥ', 1))");
        db.execute(
            R"(insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") )"
            R"(values (11, 'Ωριαία', '60|2|||' || ascii_char(10) || '180|6,2|||', 0, 24, 1, 'PARK-HOUR', 67))");
        db.execute(
            R"(insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") )"
            R"(values (10, 'Πλύσιμο', null, 10, 24, 2, 'PARK-WASH', 67))");
    }

    int count(const QString& sql) { return int(other().query(sql).rows.at(0).toInt("n")); }

    // Types the plate, registers it and confirms the entry.
    void enter(const QString& plate) {
        send("kataxvrhsh", "click", {{"pinakida", plate}});
        ASSERT_TRUE(visible("messagedlg_"));
        send("IWButton2", "click", {{"park_position", ""}});
    }
    void backdate_open_stay(const QString& plate, int minutes) {
        other().execute(R"(update "pvlhseis" set "Hmeromhnia" = dateadd(? minute to "Hmeromhnia") )"
                        R"(where "Pinakida" = ? and "Parastatiko" = 94)",
                        {int64_t(-minutes), plate});
    }
};

TEST_F(BusinessTest, TypicalStayFromEntryToSale) {
    start();
    enter("ABE1234");
    EXPECT_FALSE(visible("messagedlg_"));
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Ariumospar" = 7 )"
                    R"(and "Pinakida" = 'ABE1234' and "Sxetiko" is null)"),
              1);
    EXPECT_EQ(count(R"(select "Ariumos" as n from "eidhpar" where "Aa" = 94)"), 8);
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
    EXPECT_EQ(count(R"(select "Ariumos" as n from "eidhpar" where "Aa" = 95)"), 4);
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
    EXPECT_EQ(count(R"(select "Ariumos" as n from "eidhpar" where "Aa" = 95)"), 3);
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
