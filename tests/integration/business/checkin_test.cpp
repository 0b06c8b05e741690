// The register check: which plates it looks at, and the service chosen at entry instead of at exit.

#include "business_fixture.h"

#include "common/kelvotools.h"

namespace {

using business_test::BusinessTest;

// Plates too short, or not of seven characters under the EU rule, are ignored: no panel and not
// even a page refresh. The field is set directly so that its length limit does not shorten them.
TEST_F(BusinessTest, OnlyPlatesOfTheRightLengthAreChecked) {
    const struct {
        const char* settings;
        const char* plate;
        bool checked;
    } cases[] = {
        {"", "AB1", false},
        {"", "ABE123", false},
        {"", "ABE12345", false},
        {"", "ABE1234", true},
        {"euplates=0", "AB1", false},
        {"euplates=0", "AB12", true},
        {"euplates=0", "ABE12345", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " " + c.plate);
        TearDown();
        SetUp();
        park_ini(c.settings);
        start();
        told();
        form->control("pinakida").setText(c.plate);
        click("kataxvrhsh");
        EXPECT_EQ(visible("messagedlg_"), c.checked);
        EXPECT_EQ(told().fullRefresh, c.checked);
        if (c.checked) {
            EXPECT_EQ(text("messagetext"),
                      QStringLiteral("Θα καταχωρηθεί η πινακίδα: ") + c.plate + ". Σίγουρα;");
        }
    }
}

// With the service chosen at entry, the entry document keeps the service's code, the entry line
// stays the fixed entry item, and the exit offers only that service, priced for the stay.
TEST_F(BusinessTest, AServiceChosenAtEntryIsTheOneOfferedAtExit) {
    park_ini("productlist_before=1\nproductcode=PARK-IN");
    start();
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    EXPECT_TRUE(visible("proionta"));
    EXPECT_FALSE(visible("messagedlg_"));
    EXPECT_TRUE(visible("park_position"));
    EXPECT_TRUE(visible("akyrwtikob"));
    EXPECT_FALSE(visible("paramonh"));
    // No stay yet: a time-priced service shows nothing, a fixed one its gross price.
    QStringList shown;
    for (const web::GridRow& row : form->control("listaproiontvn").rows()) shown << row.cells.join('=');
    EXPECT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown.contains(QStringLiteral("Ωριαία=0") + regional_settings().decimalSeparator + "00"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Πλύσιμο=12") + regional_settings().decimalSeparator + "40"));

    send("listaproiontvn", "click", {}, 0, "11");
    EXPECT_FALSE(visible("proionta"));
    EXPECT_TRUE(visible("messagedlg_"));
    EXPECT_EQ(text("messagetext"), QStringLiteral("Θα καταχωρηθεί η πινακίδα: ABE1234 για \"Ωριαία\";"));
    send("IWButton2", "click", {{"park_position", "b7"}});
    EXPECT_FALSE(visible("messagedlg_"));
    const db::Row entry = other().query(R"(select * from "pvlhseis" where "Parastatiko" = 94)").rows.at(0);
    EXPECT_EQ(entry.toText("Sxolio"), "PARK-HOUR");
    EXPECT_EQ(entry.toText("Sxetika"), "B7");
    const db::Row entryLine =
        other().query(R"(select * from "grammes" where "Aapar" = ?)", {entry.toInt("Aa")}).rows.at(0);
    EXPECT_EQ(entryLine.toText("KvdikosEidoys"), "PARK-IN");
    EXPECT_EQ(entryLine.toDouble("Timh"), 0);
    EXPECT_EQ(entryLine.toDouble("Posothta"), 0);

    backdate_open_stay("ABE1234", 90);
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    EXPECT_TRUE(visible("proionta"));
    for (const char* hidden : {"akyrwtikob", "park_position", "select_payment", "select_document"})
        EXPECT_FALSE(visible(hidden)) << hidden;
    EXPECT_EQ(text("messagetext"), QStringLiteral("Θα καταχωρηθεί η πινακίδα: ABE1234 για \"Ωριαία\";"));
    const auto& rows = form->control("listaproiontvn").rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].link, "11");
    EXPECT_EQ(rows[0].cells.at(1), QStringLiteral("6") + regional_settings().decimalSeparator + "20");

    send("listaproiontvn", "click", {}, 0, "11");
    send("IWButton2", "click");
    const db::Row sale = other().query(R"(select * from "pvlhseis" where "Parastatiko" = 95)").rows.at(0);
    EXPECT_NEAR(sale.toDouble("synolo_"), 6.2, 1e-9);
    EXPECT_EQ(open_stays("ABE1234"), 0);
    // The stay's comment now names the service sold.
    EXPECT_EQ(other()
                  .query(R"(select "Sxolio" from "pvlhseis" where "Aa" = ?)", {entry.toInt("Aa")})
                  .rows.at(0)
                  .toText("Sxolio"),
              QStringLiteral("Ωριαία"));
}

// A code in the stay's comment that names no service any more: the whole group is offered.
TEST_F(BusinessTest, AStayWhoseChosenServiceIsGoneIsOfferedTheGroup) {
    park_ini("productlist_before=1");
    start();
    add_stay("ABE1234", QDateTime::currentDateTime().addSecs(-600));
    other().execute(R"(update "pvlhseis" set "Sxolio" = 'GONE' where "Parastatiko" = 94)");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    EXPECT_TRUE(visible("proionta"));
    EXPECT_EQ(form->control("listaproiontvn").rows().size(), 4u);
}

}  // namespace

namespace {

// The abbreviation a reference text starts with: initials of three or more words, else the first
// word's initial and the next characters of the second, or the first three of a single word.
TEST(Abbreviation, OfDocumentTypeTitles) {
    const struct {
        const char* title;
        const char* abbreviation;
    } cases[] = {
        {"Απόδειξη εισόδου στάθμευσης", "Αεσ"},
        {"Απόδειξη Λιανικής", "ΑΛια"},
        {"Τιμολόγιο", "Τιμ"},
        {"Α Β Γ Δ", "ΑΒΓΔ"},
        {"Ab", "Ab"},  // too short to supply more
        {"Ab c", "Ac"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(park::Tmainpark::perigrafhsxetikou(QString::fromUtf8(c.title)),
                  QString::fromUtf8(c.abbreviation));
    }
}

}  // namespace
