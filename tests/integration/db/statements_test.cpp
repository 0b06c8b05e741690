// The kiosk's statements against the demo database and against an empty one.

#include "park/statements.h"
#include "platform/db/index_statistics.h"
#include "tests/integration/db/scratch_database.h"

#include <gtest/gtest.h>

namespace st = park::statements;
using park::Statement;

namespace {

// Runs the statements built by park::statements, and the helpers beside them, against real scratch
// databases and checks column names, row counts and values. The fixture's tests share one demo
// database, made once for the suite, and each opens its own connection to it. Their expected
// counts rest on the demo rows, so a test that adds rows has to delete them again. The tests
// outside the fixture each make a database without the demo data, which lets them drop columns or
// fill tables without touching the shared one.
class DemoStatements : public ::testing::Test {
  protected:
    // release() hands the database to a raw static pointer, so the delete in TearDownTestSuite is
    // what frees it.
    static void SetUpTestSuite() { demo = dbtest::makeScratchDatabase(true).release(); }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
    // GoogleTest builds a new fixture object for each test, so the connection goes with that
    // object, before the suite's teardown deletes the database.
    void SetUp() override { conn = demo->open(); }
    static dbtest::ScratchDatabase* demo;
    std::unique_ptr<db::Connection> conn;
};
dbtest::ScratchDatabase* DemoStatements::demo = nullptr;

// Each statement gives the columns that the kiosk reads from it, and the demo data answers.
TEST_F(DemoStatements, EveryStatementReturnsTheColumnsTheKioskReads) {
    struct Case {
        const char* name;
        Statement statement;
        // A subset: further columns in the result do not fail the case, while the row count has to
        // match exactly.
        QStringList columns;
        size_t rows;
    };
    // The narrowed cases take key lists. The demo has two payment methods, 1 and 4, so "1,2"
    // leaves one row; "95,96" leaves two of the six document types.
    const Case cases[] = {
        {"1 generator", st::generator_current(), {"fname"}, 1},
        {"3 timer list", st::timer_list("94"), {"Aa", "Hmeromhnia", "Pinakida", "Sxetika"}, 1},
        {"4 check if in",
         st::check_if_in("NAB1010", "94"),
         {"Aa", "Pinakida", "Hmeromhnia", "part", "Seira", "Ariumospar"},
         1},
        {"5 subscription", st::check_subscription("IKY1234", "122"), {"Enarjh", "Lhjh", "ok"}, 1},
        {"6 services",
         st::services("67", false),
         {"Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos"},
         5},
        {"6 services before", st::services("67", true), {"Aa", "Perigrafh"}, 5},
        {"8 owner exact", st::vehicle_owner("ZHK4567", false, {}), {"Idiokthths"}, 1},
        {"9 document type", st::document_type("95"), {"Aa", "Parastatiko", "Tameio", "Seira", "Ariumos"}, 1},
        {"12 entry document", st::entry_document("3"), {"Aa", "Hmeromhnia", "Sxolio"}, 1},
        {"13 position taken", st::position_taken("94", "a12"), {"Aa"}, 1},
        {"17 default service",
         st::default_service("PARK-IN"),
         {"Aa", "Kvdikos", "Perigrafh", "fpaT", "Monada", "Monades"},
         1},
        {"18 default customer", st::default_customer("00001"), {"Aa"}, 1},
        {"19 payment methods", st::payment_methods(), {"Aa", "Perigrafh", "order"}, 2},
        {"19 narrowed", st::payment_methods("1,2"), {"Aa", "Perigrafh"}, 1},
        {"20 document types", st::document_types(), {"Aa", "Parastatiko"}, 6},
        {"20 narrowed", st::document_types("95,96"), {"Aa", "Parastatiko"}, 2},
        {"21 users", st::users(), {"Aa", "Onoma", "Kvdikos"}, 3},
        {"units", st::units(), {"Aa", "Monades"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const db::Result r = conn->query(c.statement);
        EXPECT_EQ(c.rows, r.rows.size());
        // Case is ignored because Firebird folds an unquoted alias to upper case: "as fname" comes
        // back as FNAME.
        for (const QString& column : c.columns)
            EXPECT_TRUE(r.columns.contains(column, Qt::CaseInsensitive)) << column.toStdString();
    }
}

TEST_F(DemoStatements, ResultsCarryTheDemoValues) {
    const db::Row in = conn->query(st::check_if_in("NAB1010", "94")).rows.at(0);
    EXPECT_EQ("Απόδειξη εισόδου στάθμευσης", in.toText("part"));
    EXPECT_EQ("ΕΙΣ", in.toText("Seira"));
    EXPECT_EQ(1, in.toInt("Ariumospar"));

    // Three outcomes to keep apart: a row with ok 1, a row with ok 0 for a subscription that has
    // ended, and no row at all for a plate without one.
    EXPECT_EQ(1, conn->query(st::check_subscription("IKY1234", "122")).rows.at(0).toInt("ok"));
    EXPECT_EQ(0, conn->query(st::check_subscription("ZHK4567", "122")).rows.at(0).toInt("ok"));  // ran out
    EXPECT_TRUE(conn->query(st::check_subscription("NAB1010", "122")).empty());

    const db::Result services = conn->query(st::services("67", false));
    QStringList names;
    for (const db::Row& r : services.rows) names << r.toText("Perigrafh");
    // Comparing with a sorted copy checks the statement's ordering without fixing the service
    // names here.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, names);

    const db::Row item = conn->query(st::default_service("PARK-IN")).rows.at(0);
    EXPECT_EQ("Ώρες", item.toText("Monades"));
    EXPECT_DOUBLE_EQ(24, item.toDouble("fpaT"));

    const db::Result payments = conn->query(st::payment_methods("4,1"));
    ASSERT_EQ(2u, payments.rows.size());
    EXPECT_EQ(1, payments.rows[0].toInt("Aa"));  // by their order, not the list's
    EXPECT_EQ("Ταμείο πύλης / Απόδειξη λιανικής πώλησης",
              conn->query(st::document_types("95")).rows.at(0).toText("Parastatiko"));

    // The next key moves the generator; reading the current value does not.
    const int64_t before = conn->query(st::generator_current()).rows.at(0).toInt("fname");
    // Firebird generators stand outside transactions and keep their value for later tests, so the
    // check is relative to the value read before, not to a fixed number.
    EXPECT_EQ(before + 1, conn->query(st::generator_next("pvlhseis")).rows.at(0).toInt("fname"));
    EXPECT_EQ(before + 1, conn->query(st::generator_current()).rows.at(0).toInt("fname"));
}

TEST_F(DemoStatements, StatementsThatNameThemselvesStartWithTheirComment) {
    EXPECT_TRUE(st::timer_list("94").sql.startsWith("-- TIMER LIST\n"));
    EXPECT_TRUE(st::check_if_in("X", "94").sql.startsWith("-- CHECK IF IN\n"));
    EXPECT_TRUE(st::check_subscription("X", "122").sql.startsWith("-- CHECK SUBSCRIPTION\n"));
    EXPECT_TRUE(st::services("67", true).sql.startsWith("-- LIST BEFORE\n"));
    EXPECT_FALSE(st::services("67", false).sql.startsWith("--"));
    // The newline matters: "--" comments out the rest of its line, so without it the select would
    // be part of the comment.
    EXPECT_TRUE(st::last_sale("X", "95").sql.startsWith("-- CANCEL\nselect first 1 "));
}

// Plates reach the database as bound values: quotes and pattern characters cannot change the
// statement, and a quoted plate is stored and found as typed.
TEST_F(DemoStatements, PlatesWithQuotesAndPatternCharactersAreStoredAndFound) {
    const QString plate = "O'NE%_1";
    // Columns and values pair up by position. Type 94 makes the row an open entry, and the fixed
    // key 900 lets the end of the test delete exactly this row.
    const Statement insert =
        st::insert_row("pvlhseis", {"Aa", "Parastatiko", "Pinakida", "Hmeromhnia", "Sxetika"},
                       {int64_t(900), int64_t(94), plate, QDateTime::currentDateTime(), QString("B'7")});
    conn->execute(insert);
    conn->execute(R"(insert into "oxhmata" ("Aa", "Pinakida", "Idiokthths") values (90, ?, 2))", {plate});

    const db::Result in = conn->query(st::check_if_in(plate, "94"));
    ASSERT_EQ(1u, in.rows.size());
    EXPECT_EQ(plate, in.rows[0].toText("Pinakida"));
    // Stored as B'7 and asked for as b'7: the position is found whatever its case.
    EXPECT_EQ(1u, conn->query(st::position_taken("94", "b'7")).rows.size());
    // The demo's one open stay plus the row added above.
    EXPECT_EQ(2u, conn->query(st::timer_list("94")).rows.size());
    EXPECT_EQ(2, conn->query(st::vehicle_owner(plate, false, {})).rows.at(0).toInt("Idiokthths"));
    // Look-alike search: the pattern's own characters in the plate are matched literally.
    EXPECT_EQ(2, conn->query(st::vehicle_owner(plate, true, {})).rows.at(0).toInt("Idiokthths"));
    // Here the wildcard characters are in the stored plate and the searched one has X and Y in
    // their places; they would match only if the stored text were read as a pattern.
    EXPECT_TRUE(conn->query(st::vehicle_owner("O'NEXY1", true, {})).empty());  // % and _ are not wildcards
    // Pasted between quotes this would read '' or ''='', a condition true for every row; as a
    // bound value it is just a plate that no row has.
    EXPECT_TRUE(conn->query(st::check_if_in("' or ''='", "94")).empty());
    // The database outlives this test, and other tests count on the demo's rows alone.
    conn->execute(R"(delete from "oxhmata" where "Aa" = 90)");
    conn->execute(R"(delete from "pvlhseis" where "Aa" = 900)");
}

TEST_F(DemoStatements, LookAlikePatternsComeFromTheSearchList) {
    const QStringList search{"[AΑ]", "[BΒ]", "[HΗ]", "[KΚ]", "[ZΖ]"};
    // Each character found in a set is replaced by the whole set, so Latin and Greek spellings
    // give one pattern; 4567 is in no set and stays as it is.
    EXPECT_EQ("[ZΖ][HΗ][KΚ]4567", st::similar_pattern("ZHK4567", search));
    EXPECT_EQ("[ZΖ][HΗ][KΚ]4567", st::similar_pattern("ΖΗΚ4567", search));
    // With no sets only the escaping is left: % and _ each get one backslash.
    EXPECT_EQ("\\%\\_A", st::similar_pattern("%_A", {}));
    EXPECT_EQ(3, conn->query(st::vehicle_owner("ΖΗΚ4567", true, search)).rows.at(0).toInt("Idiokthths"));
}

TEST_F(DemoStatements, PrintCheckNarrowsByEachSetting) {
    // NAB1010's entry document belongs to the walk-in customer, with the entry item's line.
    struct Case {
        // An empty string leaves that setting out of the narrowing; documents and services take
        // comma-separated lists in which one match is enough.
        const char *documents, *services, *days;
        size_t rows;
    };
    const Case cases[] = {
        {"", "", "", 1},          {"94", "", "", 1},  {"95,96", "", "", 0}, {"", "PARK-IN", "", 1},
        {"", "X,PARK-IN", "", 1}, {"", "O'X", "", 0}, {"", "", "0", 1},  // two hours old: more than 0 days
        {"", "", "1", 0},
    };
    for (const Case& c : cases) {
        // The std::string comes first so that + joins text rather than adding pointers; a case
        // reads like "94||" in a failure.
        SCOPED_TRACE(std::string(c.documents) + "|" + c.services + "|" + c.days);
        EXPECT_EQ(c.rows,
                  conn->query(st::print_check("NAB1010", c.documents, c.services, c.days)).rows.size());
    }
}

TEST_F(DemoStatements, EveryCheckedTableOfTheDemoOpens) {
    for (const char* table : {"pvlhseis", "grammes", "kinhseis", "xrhstes", "eidhpar", "monades"}) {
        // Checked first, since a table without listed columns would give check_columns nothing to
        // miss.
        EXPECT_FALSE(st::required_columns(table).isEmpty());
        EXPECT_NO_THROW(st::check_columns(*conn, table)) << table;
    }
}

TEST(EmptyDatabase, GeneratorsAtZeroAndNoOpenStays) {
    auto empty = dbtest::makeScratchDatabase(false);
    // Declared after the database, so destroyed before it: the connection closes first.
    auto conn = empty->open();
    EXPECT_EQ(0, conn->query(st::generator_current()).rows.at(0).toInt("fname"));
    // A step of 0 reads the generator without moving it.
    EXPECT_EQ(0, conn->query(R"(select gen_id("gen_grammes_id", 0) as fname from rdb$database)")
                     .rows.at(0)
                     .toInt("fname"));
    EXPECT_TRUE(conn->query(st::timer_list("94")).empty());
    EXPECT_TRUE(conn->query(st::users()).empty());
}

TEST(ColumnCheck, AMissingColumnIsNamedAndExtraColumnsAreFine) {
    auto scratch = dbtest::makeScratchDatabase(false);
    auto conn = scratch->open();
    conn->execute(R"(alter table "pvlhseis" drop "Vra")");
    conn->execute(R"(alter table "grammes" add "extra" integer)");
    try {
        st::check_columns(*conn, "pvlhseis");
        // Reached only when nothing was thrown. FAIL() returns from the test rather than throwing,
        // so the handler below does not swallow it.
        FAIL() << "pvlhseis opened without Vra";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Vra")) << e.what();
    }
    EXPECT_NO_THROW(st::check_columns(*conn, "grammes"));
}

// Indexes made on empty tables keep a selectivity of nothing until asked again; the program asks
// (at start and after each proven backup), and every index of the books then has a figure.
TEST(IndexStatistics, GrownBooksGetTheirIndexesFiguresWorkedOutAgain) {
    auto scratch = dbtest::makeScratchDatabase(false);
    auto conn = scratch->open();
    // One server-side block adds 2000 documents with distinct plates, YE00000 to YE01999, each a
    // minute older than the one before. Every document gets one line, tied to it by the key held
    // in e.
    conn->execute(R"(execute block as declare i integer = 0; declare e integer; begin
        while (i < 2000) do begin
          e = gen_id("gen_pvlhseis_id", 1);
          insert into "pvlhseis" ("Aa", "Parastatiko", "Hmeromhnia", "Pinakida", "synolo_")
            values (:e, 94, dateadd(-:i minute to cast('now' as timestamp)), 'YE' || lpad(:i, 5, '0'), 0);
          insert into "grammes" ("Aa", "Aapar", "Eidos") values (gen_id("gen_grammes_id", 1), :e, 1);
          i = i + 1;
        end
      end)");
    const auto selectivity = [&](const char* index) {
        return conn
            ->query(R"(select rdb$statistics as "s" from rdb$indices where rdb$index_name = ?)",
                    {QString::fromLatin1(index)})
            .rows.at(0)
            .toDouble("s");
    };
    // The inserts alone leave the figure at 0, which shows that the change below comes from the
    // refresh.
    EXPECT_EQ(0.0, selectivity("pvlhseis_pinakida"));
    // A null system flag counts as 0, so the total takes in every index that is not the system's
    // own.
    const int user_indexes =
        conn->query(R"(select count(*) as "n" from rdb$indices where coalesce(rdb$system_flag, 0) = 0)")
            .rows.at(0)
            .toInt("n");
    // The returned count has to equal that total, so an index left out would show.
    EXPECT_EQ(user_indexes, db::refreshIndexStatistics(*conn));
    // One plate in 2000: a selectivity of 1/2000; the lines' foreign key to their documents alike.
    EXPECT_NEAR(1.0 / 2000, selectivity("pvlhseis_pinakida"), 1e-6);
    // The 2000 lines point to 2000 different documents, hence 1/2000 = 0.0005 again; the tolerance
    // is 0.2 percent of that.
    EXPECT_NEAR(1.0 / 2000, selectivity("grammes_pvlhseis"), 1e-6);
}

}  // namespace
