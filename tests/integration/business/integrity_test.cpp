// The books stay right when pages overlap and when plates arrive in any shape: one open stay per
// plate, a cancellation only of the sale its panel showed, plates stored as the kiosk spells
// them, and plates longer than the columns they meet.

#include "business_fixture.h"

#include <QDir>

namespace {

using business_test::BusinessTest;
using session_test::send_to;

// One page asks about a plate; meanwhile another registers it. The first "Ναι" writes nothing.
TEST_F(BusinessTest, APanelOpenedBeforeAnotherPageRegistersThePlateWritesNoSecondStay) {
    start();
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("messagedlg_"));

    park::Tmainpark second(program_file);
    send_to(second, "kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send_to(second, "IWButton2", "click", {{"park_position", ""}});
    ASSERT_EQ(open_stays("ABE1234"), 1);

    send("IWButton2", "click", {{"park_position", ""}});
    EXPECT_EQ(open_stays("ABE1234"), 1);
    EXPECT_EQ(documents(94), 1);
    EXPECT_EQ(counter(94), 8);
    EXPECT_FALSE(visible("messagedlg_"));
    EXPECT_TRUE(listed(*form, "ABE1234"));
}

// The panel offered to cancel the sale that was the plate's newest when it opened. Another page
// then brought the car in and sold it again: "Ακύρωση" on the old panel cancels nothing, and a
// fresh check cancels the new sale.
TEST_F(BusinessTest, CancellationActsOnlyOnTheSaleItsPanelWasOpenedFor) {
    start();
    enter("ABE1234");
    choose("ABE1234", 10);
    send("IWButton2", "click");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("akyrwtikob"));

    park::Tmainpark second(program_file);
    send_to(second, "kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send_to(second, "IWButton2", "click", {{"park_position", ""}});
    send_to(second, "kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send_to(second, "listaproiontvn", "click", {}, 0, "10");
    send_to(second, "IWButton2", "click");
    ASSERT_EQ(documents(95), 2);
    ASSERT_EQ(open_stays("ABE1234"), 0);

    send("akyrwtikob", "click");
    EXPECT_EQ(documents(91), 0);
    EXPECT_EQ(open_stays("ABE1234"), 0);
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 95 and "Sxetiko" is null)"),
              2);

    click("IWButton1");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("akyrwtikob", "click");
    EXPECT_EQ(documents(91), 1);
    EXPECT_EQ(open_stays("ABE1234"), 1);
    // The stay opened again is the second visit's, the one the newest sale had closed.
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" p join "pvlhseis" s on p."Sxetiko" = s."Aa" )"
                    R"(where p."Parastatiko" = 95 and s."Parastatiko" = 91 and p."Aa" = )"
                    R"((select max("Aa") from "pvlhseis" where "Parastatiko" = 95))"),
              1);
}

// A subscriber leaves a second time: the panel offers "Ακύρωση", but the only sale is the first
// visit's, whose stay cannot open again beside the one the plate has now.
TEST_F(BusinessTest, ASubscribersSecondDepartureDoesNotReopenTheFirstVisit) {
    park_ini("productcode=PARK-IN");
    const QDateTime now = QDateTime::currentDateTime();
    add_subscription("KEN2222", now.addDays(-60), now.addDays(30));
    start();
    enter("KEN2222");
    send("kataxvrhsh", "click", {{"pinakida", "KEN2222"}});
    send("IWButton2", "click");
    ASSERT_EQ(documents(95), 1);
    enter("KEN2222");
    ASSERT_EQ(open_stays("KEN2222"), 1);

    send("kataxvrhsh", "click", {{"pinakida", "KEN2222"}});
    ASSERT_TRUE(visible("akyrwtikob"));
    send("akyrwtikob", "click");
    EXPECT_EQ(documents(91), 0);
    EXPECT_EQ(open_stays("KEN2222"), 1);
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 95 and "Sxetiko" is null)"),
              1);
}

// Whatever the register click sends, the plate is stored as the keys would type it, or refused.
struct PlateCase {
    const char* name;
    const char* settings;
    QString sent;
    QString stored;  // empty: refused, nothing written
};

const PlateCase kPlates[] = {
    {"lower case", "", "abe1234", "ABE1234"},
    {"Greek look-alikes", "", QStringLiteral("ΑΒΕ1234"), "ABE1234"},
    {"Greek lower case with accent", "", QStringLiteral("άβε1234"), "ABE1234"},
    {"NUL", "",
     QString::fromUtf8("ABE\0"
                       "123",
                       7),
     ""},
    {"ESC @", "", "ABE12\x1b@", ""},
    {"form feed", "", "ABE123\f", ""},
    {"CR LF", "euplates=0", "ABE1234\r\n", ""},
    {"emoji within seven", "", QStringLiteral("AB\U0001F600123"), ""},
    {"blank", "euplates=0", "ABE 1234", ""},
    {"zero-width space", "euplates=0", QStringLiteral("ABE\u200B1234"), ""},
    {"lower case, no EU rule", "euplates=0", "abe12345", "ABE12345"},
    {"Greek kept without the EU rule", "euplates=0", QStringLiteral("αβγ1234"), QStringLiteral("ΑΒΓ1234")},
};

using RegisteredPlates = business_test::BusinessCases<PlateCase>;

TEST_P(RegisteredPlates, AreNormalisedOrRefused) {
    const PlateCase& c = GetParam();
    park_ini(c.settings);
    start();
    send("kataxvrhsh", "click", {{"pinakida", c.sent}});
    EXPECT_EQ(visible("messagedlg_"), !c.stored.isEmpty());
    if (c.stored.isEmpty()) {
        EXPECT_EQ(documents(94), 0);
        return;
    }
    EXPECT_EQ(text("pinakida"), c.stored);
    send("IWButton2", "click", {{"park_position", ""}});
    EXPECT_EQ(open_stays(c.stored), 1);
    EXPECT_EQ(documents(94), 1);
    // The keys' spelling finds the same stay: the car leaves instead of entering twice.
    send("kataxvrhsh", "click", {{"pinakida", c.stored}});
    EXPECT_TRUE(visible("proionta"));
    EXPECT_FALSE(visible("messagedlg_"));
}

INSTANTIATE_TEST_SUITE_P(BusinessTest, RegisteredPlates, ::testing::ValuesIn(kPlates),
                         business_test::case_name<PlateCase>);

// Owner look-up by look-alike characters: the pattern is longer than the vehicles' plate column.
// A long plate comes in, leaves and has its sale cancelled without a database error; the owner
// is found on every document.
TEST_F(BusinessTest, ALookAlikePatternLongerThanThePlateColumnFindsTheOwner) {
    park_ini("euplates=0\ncustomer_plate=1\nsimilar_plate=1");
    ASSERT_TRUE(QDir().mkpath(root + "language"));
    QFile search(root + "language/search_el.txt");
    ASSERT_TRUE(search.open(QIODevice::WriteOnly));
    search.write(
        QStringLiteral("[AΑ]\n[BΒ]\n[EΕ]\n[ZΖ]\n[HΗ]\n[IΙ]\n[KΚ]\n[MΜ]\n[NΝ]\n[OΟ]\n[PΡ]\n[TΤ]\n[YΥ]\n[XΧ]\n")
            .toUtf8());
    search.close();
    other().execute(R"(insert into "oxhmata" ("Aa", "Pinakida", "Idiokthths") values (1, 'ΑBCDEFGHΙJ', 42))");
    start();
    enter("ABCDEFGHIJ");
    ASSERT_EQ(open_stays("ABCDEFGHIJ"), 1);
    choose("ABCDEFGHIJ", 10);
    send("IWButton2", "click");
    send("kataxvrhsh", "click", {{"pinakida", "ABCDEFGHIJ"}});
    send("akyrwtikob", "click");
    EXPECT_EQ(open_stays("ABCDEFGHIJ"), 1);
    for (int type : {94, 95, 91}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(
            count(R"(select "Kvdikospelath" as n from "pvlhseis" where "Parastatiko" = ?)", {int64_t(type)}),
            42);
    }
}

// An installation whose plate columns are narrower than ours: a plate that fits works through
// every statement, one longer than the documents' plate column is refused with a message before
// anything is written.
TEST_F(BusinessTest, PlatesMeetNarrowerPlateColumns) {
    park_ini("euplates=0\ncustomer_plate=1\nsimilar_plate=0");
    auto& db = other();
    db.execute(R"(drop index "pvlhseis_pinakida")");
    db.execute(R"(alter table "pvlhseis" drop "Pinakida")");
    db.execute(R"(alter table "pvlhseis" add "Pinakida" varchar(8))");
    db.execute(R"(drop index "oxhmata_pinakida")");
    db.execute(R"(alter table "oxhmata" drop "Pinakida")");
    db.execute(R"(alter table "oxhmata" add "Pinakida" varchar(6))");
    db.execute(R"(insert into "oxhmata" ("Aa", "Pinakida", "Idiokthths") values (1, 'ABC123', 42))");
    start();

    told();
    send("kataxvrhsh", "click", {{"pinakida", "ABCDEFGHIJ"}});
    EXPECT_FALSE(visible("messagedlg_"));
    const web::Form::Pending refused = told();
    ASSERT_EQ(refused.alerts.size(), 1);
    EXPECT_TRUE(refused.alerts.front().contains("8")) << refused.alerts.front().toStdString();
    EXPECT_EQ(documents(94), 0);

    for (const QString& plate : {QStringLiteral("ABCD1234"), QStringLiteral("ABC123")}) {
        SCOPED_TRACE(plate.toStdString());
        enter(plate);
        EXPECT_EQ(open_stays(plate), 1);
        choose(plate, 10);
        send("IWButton2", "click");
        send("kataxvrhsh", "click", {{"pinakida", plate}});
        send("akyrwtikob", "click");
        EXPECT_EQ(open_stays(plate), 1);
        EXPECT_TRUE(told().alerts.isEmpty());
    }
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Kvdikospelath" = 42)"), 3);
}

}  // namespace
