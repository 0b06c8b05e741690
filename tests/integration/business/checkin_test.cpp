// The register check: which plates it looks at, and the service chosen at entry instead of at exit.

#include "business_fixture.h"
#include "common/kelvotools.h"

#include <map>

namespace {

using business_test::BusinessTest;

// Plates too short, or not of seven characters under the EU rule, are ignored: no panel and not
// even a page refresh. The field is set directly so that its length limit does not shorten them.
struct LengthCase {
    const char* name;
    const char* settings;
    const char* plate;
    bool checked;
};
using PlateLength = business_test::BusinessCases<LengthCase>;

TEST_P(PlateLength, OnlyPlatesOfTheRightLengthAreChecked) {
    const LengthCase& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(BusinessTest, PlateLength,
                         ::testing::Values(LengthCase{"EU three", "", "AB1", false},
                                           LengthCase{"EU six", "", "ABE123", false},
                                           LengthCase{"EU eight", "", "ABE12345", false},
                                           LengthCase{"EU seven", "", "ABE1234", true},
                                           LengthCase{"free three", "euplates=0", "AB1", false},
                                           LengthCase{"free four", "euplates=0", "AB12", true},
                                           LengthCase{"free eight", "euplates=0", "ABE12345", true}),
                         business_test::case_name<LengthCase>);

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

namespace {

// Another spelling of a parked car's plate, as typed at the gate.
struct Spelling {
    const char* name;
    const char* typed;
};

void PrintTo(const Spelling& spelling, std::ostream* out) {
    *out << spelling.name;
}

class LookAlikeSpelling : public BusinessTest, public ::testing::WithParamInterface<Spelling> {};

// A car parked as ABE1234 is the same car under any spelling the look-alike search folds together:
// its check-out is offered under the stored plate, never a second arrival.
TEST_P(LookAlikeSpelling, FindsTheParkedCarAndOffersItsCheckout) {
    park_ini("euplates=0");
    start();
    enter("ABE1234");
    ASSERT_EQ(open_stays("ABE1234"), 1);
    send("kataxvrhsh", "click", {{"pinakida", QString::fromUtf8(GetParam().typed)}});
    EXPECT_TRUE(visible("proionta"));
    EXPECT_FALSE(visible("messagedlg_"));
    EXPECT_EQ(text("pinakida"), "ABE1234");
    send("listaproiontvn", "click", {}, 0, "10");
    send("IWButton2", "click");
    EXPECT_EQ(open_stays("ABE1234"), 0);
    EXPECT_EQ(documents(94), 1);
    EXPECT_EQ(documents(95), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Plates, LookAlikeSpelling,
    ::testing::Values(Spelling{"AsStored", "ABE1234"}, Spelling{"LatinLowerCase", "abe1234"},
                      Spelling{"GreekCapitals", "ΑΒΕ1234"}, Spelling{"GreekLowerCase", "αβε1234"},
                      Spelling{"GreekAccented", "άβέ1234"}, Spelling{"Cyrillic", "АВЕ1234"},
                      Spelling{"CyrillicLowerCase", "аве1234"}, Spelling{"FullWidth", "ＡＢＥ１２３４"},
                      Spelling{"FullWidthDigits", "ABE１２３４"}, Spelling{"Dash", "ABE-1234"},
                      Spelling{"Dot", "ABE.1234"}, Spelling{"MixedScripts", "AΒЕ-12.34"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace

namespace {

// A typed parking position and whether the entry is written with it.
struct Position {
    const char* name;
    QString typed;
    bool written;
};

void PrintTo(const Position& position, std::ostream* out) {
    *out << position.name;
}

class TypedPosition : public BusinessTest, public ::testing::WithParamInterface<Position> {};

// A position reaches the list, the book and the exported files: only printable text that fits its
// column is written; anything else writes nothing and the field waits for another position.
TEST_P(TypedPosition, IsWrittenOnlyAsPrintableTextThatFitsItsColumn) {
    const Position& p = GetParam();
    start();
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("messagedlg_"));
    send("IWButton2", "click", {{"park_position", p.typed}});
    EXPECT_EQ(open_stays("ABE1234"), p.written ? 1 : 0);
    if (p.written) {
        EXPECT_EQ(other()
                      .query(R"(select "Sxetika" from "pvlhseis" where "Parastatiko" = 94)")
                      .rows.at(0)
                      .toText("Sxetika"),
                  p.typed.toUpper());
    } else {
        EXPECT_TRUE(visible("messagedlg_"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, TypedPosition,
    ::testing::Values(Position{"Plain", "a1", true}, Position{"GreekWithDash", "Β-12", true},
                      Position{"Blank", "P 3", true}, Position{"FiftyCharacters", QString(50, 'A'), true},
                      Position{"Nul", QString("A1") + QChar(0) + "X", false},
                      Position{"Escape",
                               "A1\x1B"
                               "E",
                               false},
                      Position{"FormFeed", "A1\f", false}, Position{"LineBreak", "A1\r\nB2", false},
                      Position{"Tab", "A\t1", false},
                      Position{"ZeroWidthSpace", QStringLiteral("A\u200B1"), false},
                      Position{"FiftyOneCharacters", QString(51, 'A'), false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace

namespace {

// A time-priced service whose tariff has no line for the stay shows its 0 marked, so the attendant
// sees it is the tariff and not a price; a covered stay and a fixed price show as they always did.
TEST_F(BusinessTest, AServiceNoTariffLineCoversIsMarkedInTheExitList) {
    start();
    enter("ABE1234");
    backdate_open_stay("ABE1234", 90);
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("proionta"));
    const QChar dec = regional_settings().decimalSeparator;
    std::map<QString, QString> prices;
    for (const web::GridRow& row : form->control("listaproiontvn").rows())
        prices[row.link] = row.cells.value(1);
    EXPECT_EQ(prices["12"],
              "0" + QString(dec) + QStringLiteral("00 (εκτός τιμοκαταλόγου)"));  // one minute only
    EXPECT_EQ(prices["13"], "0" + QString(dec) + QStringLiteral("00 (εκτός τιμοκαταλόγου)"));  // an hour only
    EXPECT_EQ(prices["11"], "6" + QString(dec) + "20");
    EXPECT_EQ(prices["10"], "12" + QString(dec) + "40");
    // The mark is the list's: the sale of the uncovered service is the 0 it always was.
    send("listaproiontvn", "click", {}, 0, "12");
    send("IWButton2", "click");
    EXPECT_EQ(other()
                  .query(R"(select "synolo_" from "pvlhseis" where "Parastatiko" in (95, 97))")
                  .rows.at(0)
                  .toDouble("synolo_"),
              0);
}

}  // namespace
