// The office page's takings, car park, reprint and tick against documents written by the kiosk's
// own flows; and that the page reads only.

#include "office_fixture.h"
#include "platform/print/recording_printer.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

#include <map>
#include <tuple>

namespace office_test {
namespace {

class TakingsTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        other().execute(
            R"(insert into "diakanonismos" ("Aa", "Perigrafh", "order") values (1, 'Μετρητά', 1))");
        other().execute(R"(insert into "diakanonismos" ("Aa", "Perigrafh", "order") values (4, 'Κάρτα', 2))");
        add_user(1, "Μαρία", "k1");
        add_user(2, "Γιώργος", "k2");
        park_ini("payment=1,4");
        // A fixed-price service: the card sale needs no stay backdated, which before 01:30 would
        // move its entry into yesterday.
        other().execute(
            R"(insert into "apouhkh" ("Aa", "Perigrafh", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") )"
            R"(values (15, 'Πλύσιμο εξωτερικό', 5, 24, 2, 'PARK-RINSE', 67))");
    }

    // A day of the kiosk: three entries, a cash sale, a card sale by another user, a sale with
    // "Παραμονή", and the first sale cancelled; and a sale of yesterday that must not count.
    void kiosk_day() {
        start();
        send("IWButton25", "click", {{"password", "k1"}});
        enter("AAA1111");
        enter("BBB2222");
        enter("CCC3333");
        choose("AAA1111", 10);  // 12.40 cash
        send("IWButton2", "click");
        kiosk_user(2, "k2");
        send("kataxvrhsh", "click", {{"pinakida", "BBB2222"}});
        send("select_payment", "change", {}, 0, "4");
        send("listaproiontvn", "click", {}, 0, "15");  // 6.20 by card
        send("IWButton2", "click");
        choose("CCC3333", 10);  // 12.40 cash, the car stays
        send("paramonh", "click");
        send("kataxvrhsh", "click", {{"pinakida", "AAA1111"}});
        ASSERT_TRUE(visible("akyrwtikob"));
        send("akyrwtikob", "click");
        other().execute(R"(insert into "pvlhseis" ("Aa", "Parastatiko", "Hmeromhnia", "Plhrvmh", "Xrhsths", )"
                        R"("synolo_") values (gen_id("gen_pvlhseis_id", 1), 95, ?, 1, 1, 99))",
                        {QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 59))});
    }

    // Sums of the day's rows, grouped in SQL: key -> {documents, sales, cancellations}.
    struct Sums {
        int64_t documents = 0;
        // Cancellations are kept as positive amounts beside the sales; the net is the difference
        // of the two.
        double sales = 0, cancellations = 0;
    };
    // The keys are SQL expressions put in place of %1, since a cancellation may be grouped by a
    // column of the sale it cancels. A missing key counts as 0. The day runs from midnight up to,
    // but not including, the next midnight.
    std::map<int64_t, Sums> sums(const QString& sale_key, const QString& cancel_key) {
        const QDateTime from(QDate::currentDate(), QTime(0, 0)),
            to(QDate::currentDate().addDays(1), QTime(0, 0));
        std::map<int64_t, Sums> out;
        // Everything except type 91, the cancellation, so entries are counted as documents here
        // too.
        const db::Result sales = other().query(
            QStringLiteral(
                "select coalesce(%1, 0) as k, count(*) as n, sum(p.\"synolo_\") as s from \"pvlhseis\" p "
                "where p.\"Hmeromhnia\" >= ? and p.\"Hmeromhnia\" < ? and p.\"Parastatiko\" <> 91 "
                "group by 1")
                .arg(sale_key),
            {from, to});
        for (const db::Row& r : sales.rows) {
            // A key met for the first time starts at zero, and both loops add into the same entry.
            // By payment, cash ends with 24.80 sold from two sales and 12.40 cancelled.
            out[r.toInt("k")].documents += r.toInt("n");
            out[r.toInt("k")].sales += r.toDouble("s");
        }
        // A cancelled sale points to its cancellation through "Sxetiko". The join follows that
        // link backwards, from the cancellation p to the sale, which makes the sale's payment
        // method available as a key.
        const db::Result cancelled = other().query(
            QStringLiteral("select coalesce(%1, 0) as k, count(*) as n, sum(p.\"synolo_\") as s "
                           "from \"pvlhseis\" p join \"pvlhseis\" sale on sale.\"Sxetiko\" = p.\"Aa\" "
                           "where p.\"Hmeromhnia\" >= ? and p.\"Hmeromhnia\" < ? and p.\"Parastatiko\" = 91 "
                           "group by 1")
                .arg(cancel_key),
            {from, to});
        for (const db::Row& r : cancelled.rows) {
            out[r.toInt("k")].documents += r.toInt("n");
            out[r.toInt("k")].cancellations += r.toDouble("s");
        }
        return out;
    }
    // Comparing the sizes first catches a group that the office leaves out, which the loop over
    // its lines would not notice. The tolerance of half a cent absorbs rounding in the sums of
    // doubles, while a difference of one cent fails.
    void expect_lines(const std::vector<office::TakingsLine>& lines,
                      const std::map<int64_t, Sums>& expected) {
        ASSERT_EQ(lines.size(), expected.size());
        for (const office::TakingsLine& line : lines) {
            SCOPED_TRACE(line.key);
            ASSERT_TRUE(expected.contains(line.key));
            const Sums& s = expected.at(line.key);
            EXPECT_EQ(line.documents, s.documents);
            EXPECT_NEAR(line.sales, s.sales, 0.005);
            EXPECT_NEAR(line.cancellations, s.cancellations, 0.005);
        }
    }

    // What the database holds, as far as any write would change it.
    QString database_state() {
        // Reading a generator with step 0 returns its value without moving it. Firebird does not
        // take generator steps back on rollback, so even an abandoned write that drew a number
        // would show. Null columns are replaced by '-', because joining text with a null gives
        // null and list would drop that row from the state.
        QStringList state;
        for (
            const char* sql :
            {R"(select gen_id("gen_pvlhseis_id", 0) || '/' || gen_id("gen_grammes_id", 0) as t from rdb$database)",
             R"(select list("Aa" || ':' || coalesce("Sxetiko", '-') || ':' || coalesce("Sxolio", '-') || ':' ||
                             coalesce("synolo_", '-'), ',') as t from "pvlhseis")",
             R"(select list("Aa" || ':' || "Ariumos", ',') as t from "eidhpar")",
             R"(select count(*) || '/' || (select count(*) from "kinhseis") as t from "grammes")"})
            state << other().query(QString::fromUtf8(sql)).rows.at(0).toText("t");
        return state.join('\n');
    }
};

TEST_F(TakingsTest, TheDayOfTheKioskAddsUpToItsDocumentsToTheCent) {
    kiosk_day();
    open_office("k1");
    const office::Takings t = office->day_takings(QDate::currentDate());

    expect_lines(t.by_type, sums(R"(p."Parastatiko")", R"(p."Parastatiko")"));
    // A cancellation is taken off the payment method of the sale it cancelled.
    expect_lines(t.by_payment, sums(R"(p."Plhrvmh")", R"(sale."Plhrvmh")"));
    // The user is taken from the cancellation itself, not from the sale: user 1 sold the 12.40
    // that is cancelled while user 2 is signed in.
    expect_lines(t.by_user, sums(R"(p."Xrhsths")", R"(p."Xrhsths")"));
    // The scenario itself: 12.40 + 6.20 + 12.40 sold, 12.40 cancelled, yesterday's 99 left out.
    EXPECT_EQ(t.day.documents, 3 + 3 + 1);
    EXPECT_NEAR(t.day.sales, 31.0, 0.005);
    EXPECT_NEAR(t.day.cancellations, 12.4, 0.005);

    // The page's first row is the day, net of the cancellation.
    const QStringList day = office->control("takings").rows().at(0).cells;
    // The first two cells are skipped; then come documents, sales, cancellations and net, here
    // 31.00 - 12.40 = 18.60.
    EXPECT_EQ(day.mid(2), (QStringList{"7", shown(31.0), shown(12.4), shown(18.6)}));
    EXPECT_TRUE(office_cells("takings", 1).contains("Κάρτα"));
    EXPECT_TRUE(office_cells("takings", 1).contains("Γιώργος"));
}

// Documents of types the kiosk never writes count too, each under its own title: another
// program's subscription sales, and its own reversal of one, told by the database (the reversed
// sale's "Sxetiko" points at it), not by a list of types.
TEST_F(TakingsTest, TypesAnotherProgramWritesCountUnderTheirTitleAndSign) {
    kiosk_day();
    other().execute(R"(insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") )"
                    R"(values (123, 'Ακυρωτικό συνδρομής', 1, 'ΑΣΥ', 1))");
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    const auto document = [&](int type, int payment, int user, double total) {
        const int64_t aa = other()
                               .query(R"(select gen_id("gen_pvlhseis_id", 1) as n from rdb$database)")
                               .rows.at(0)
                               .toInt("n");
        other().execute(R"(insert into "pvlhseis" ("Aa", "Parastatiko", "Hmeromhnia", "Plhrvmh", "Xrhsths", )"
                        R"("synolo_") values (?, ?, ?, ?, ?, ?))",
                        {aa, int64_t(type), noon, payment ? db::Value(int64_t(payment)) : db::Value(),
                         int64_t(user), total});
        return aa;
    };
    document(122, 4, 2, 50);
    const int64_t reversed = document(122, 1, 1, 30);
    const int64_t reversal = document(123, 0, 1, 30);
    other().execute(R"(update "pvlhseis" set "Sxetiko" = ? where "Aa" = ?)", {reversal, reversed});
    open_office("k1");
    const office::Takings t = office->day_takings(QDate::currentDate());

    // The SQL sums, with a reversal told by what it closed: sales and reversals apart.
    const QDateTime from(QDate::currentDate(), QTime(0, 0)), to(QDate::currentDate().addDays(1), QTime(0, 0));
    const auto sums = [&](const QString& sale_key, const QString& reversal_key) {
        std::map<int64_t, Sums> out;
        const QString reverses = QStringLiteral(
            "exists(select 1 from \"pvlhseis\" c where c.\"Sxetiko\" = p.\"Aa\" and c.\"synolo_\" <> 0)");
        for (const auto& [key, condition, cancelled] :
             {std::tuple{sale_key, "not " + reverses, false}, std::tuple{reversal_key, reverses, true}}) {
            const db::Result rows = other().query(
                QStringLiteral(
                    "select coalesce(%1, 0) as k, count(*) as n, sum(p.\"synolo_\") as s "
                    "from \"pvlhseis\" p left join \"pvlhseis\" sale on sale.\"Sxetiko\" = p.\"Aa\" "
                    "and sale.\"synolo_\" <> 0 "
                    "where p.\"Hmeromhnia\" >= ? and p.\"Hmeromhnia\" < ? and %2 group by 1")
                    .arg(key, condition),
                {from, to});
            for (const db::Row& r : rows.rows) {
                out[r.toInt("k")].documents += r.toInt("n");
                (cancelled ? out[r.toInt("k")].cancellations : out[r.toInt("k")].sales) += r.toDouble("s");
            }
        }
        return out;
    };
    expect_lines(t.by_type, sums(R"(p."Parastatiko")", R"(p."Parastatiko")"));
    expect_lines(t.by_payment, sums(R"(p."Plhrvmh")", R"(sale."Plhrvmh")"));
    expect_lines(t.by_user, sums(R"(p."Xrhsths")", R"(p."Xrhsths")"));
    // The kiosk's day (31.00 sold, 12.40 cancelled) and 80.00 of subscriptions, 30.00 reversed.
    EXPECT_EQ(t.day.documents, 7 + 3);
    EXPECT_NEAR(t.day.sales, 111.0, 0.005);
    EXPECT_NEAR(t.day.cancellations, 42.4, 0.005);
    const QStringList titles = office_cells("takings", 1);
    EXPECT_TRUE(titles.contains("Συνδρομή"));
    EXPECT_TRUE(titles.contains("Ακυρωτικό συνδρομής"));
}

TEST_F(TakingsTest, AnotherDayIsChosenByItsDate) {
    kiosk_day();
    open_office("k1");
    // Formatted by the program's own function, so the typed date has the separator the page
    // expects.
    const QString yesterday = format_date_time(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)),
                                               QStringLiteral("dd/mm/yyyy"));
    office_send("b_day", "click", {{"day", yesterday}});
    // Yesterday holds just the inserted sale, so its net equals its sales.
    EXPECT_EQ(office->control("takings").rows().at(0).cells.mid(2),
              (QStringList{"1", shown(99), shown(0), shown(99)}));
}

// A two-digit year is the year of the Greek short date, not one of the first century.
TEST_F(TakingsTest, ADayWithATwoDigitYearIsThatDayOfThisCentury) {
    kiosk_day();
    open_office("k1");
    const QDate yesterday = QDate::currentDate().addDays(-1);
    office_send("b_day", "click", {{"day", yesterday.toString(QStringLiteral("dd/MM/yy"))}});
    EXPECT_EQ(office->control("day").text(), yesterday.toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(office->control("takings").rows().at(0).cells.mid(2),
              (QStringList{"1", shown(99), shown(0), shown(99)}));
}

TEST_F(TakingsTest, EveryViewReadsAndNothingIsWritten) {
    kiosk_day();
    // Taken after the kiosk has finished and before the office opens, so the office's sign-in is
    // covered as well as its views.
    const QString before = database_state();
    open_office("k1");
    for (const char* view : {"b_takings", "b_stays", "b_preview", "b_reprint", "b_takings"})
        office_send(view, "click");
    office_send("tick", "timer");
    office_send("b_export", "click");
    // One reprint of each kind of document: a sale (95), an entry (94) and a cancellation (91).
    // The results are ignored, because this test is about what the reprints leave in the database.
    office->reprint(95, 3);
    office->reprint(94, 7);
    office->reprint(91, 1);
    EXPECT_EQ(database_state(), before);
}

TEST_F(OfficeTest, BeforeTheLoginNoViewAnswersAndNothingIsShown) {
    add_user(1, "Μαρία", "k1");
    add_stay("ABE1234", QDateTime::currentDateTime().addSecs(-3600));
    open_office();
    for (const char* control :
         {"b_takings", "b_stays", "b_preview", "b_reprint", "b_export", "b_day", "b_price", "b_reprint_go"}) {
        SCOPED_TRACE(control);
        EXPECT_THROW(office_send(control, "click"), web::EventRefused);
    }
    office_send("tick", "timer");
    for (const char* grid : {"takings", "stays", "subscriptions"})
        EXPECT_TRUE(office->control(grid).rows().empty());
    EXPECT_FALSE(office->takeDownload(QStringLiteral("1")).has_value());
    office_send("login", "click", {{"password", "K1"}});  // letter case counts, as at the kiosk
    EXPECT_TRUE(office->control("userwin").visible());
    EXPECT_THROW(office_send("b_stays", "click"), web::EventRefused);
    office_send("login", "click", {{"password", "k1"}});
    office_send("b_stays", "click");
    EXPECT_EQ(office_cells("stays", 0), QStringList(4, QStringLiteral("ABE1234")));  // a row per service
}

// The login window says it is the office's, not the kiosk's that looks the same.
TEST_F(OfficeTest, TheLoginWindowIsTitledAsTheOffice) {
    add_user(1, "Μαρία", "k1");
    open_office();
    const web::Control& title = office->control("userwin_title");
    EXPECT_EQ(title.parent(), "userwin");
    EXPECT_TRUE(title.visible());
    EXPECT_TRUE(title.text().startsWith(QStringLiteral("Γραφείο"))) << title.text().toStdString();
    // Its title sits above the window's list, code and button.
    for (const char* below : {"userlist", "password", "login"})
        EXPECT_GE(office->control(below).bounds().top(), title.bounds().bottom()) << below;
}

// A stay of some length, its duration as the car park view writes it, under settings.ini's
// [General] lines (the decimals a price shows).
struct StayCase {
    const char* name;
    int minutes;
    const char* duration;
    const char* settings = "";
};

class CarParkStays : public OfficeTest, public ::testing::WithParamInterface<StayCase> {};

// A row per car and service, the plate on each, the car's own details on its first; every price
// is the kiosk's list cell for the same car, the mark of a stay no tariff line covers included.
TEST_P(CarParkStays, ShowEachStayPricedUnderEachServiceAsTheKioskDoes) {
    const StayCase& c = GetParam();
    QFile settings(root + "settings.ini");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray("[General]\n") + c.settings + "\n");
    settings.close();
    early_in_the_minute();
    start();
    enter("ABE1234", "A7");
    backdate_open_stay("ABE1234", c.minutes);
    open_office();
    office_send("b_stays", "click");
    EXPECT_EQ(office->control("stays").columns(),
              (QStringList{"Πινακίδα", "Είσοδος", "Διάρκεια", "Υπηρεσία", "Τιμή", "Θέση"}));
    const std::vector<web::GridRow> rows = office->control("stays").rows();
    // The kiosk's own service list for the same car, price by price.
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    std::map<QString, QString> listed;
    for (const web::GridRow& row : form->control("listaproiontvn").rows())
        listed[row.cells.at(0)] = row.cells.at(1);
    ASSERT_EQ(rows.size(), listed.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QStringList& cells = rows[i].cells;
        SCOPED_TRACE(cells.at(3).toStdString());
        EXPECT_EQ(cells.at(0), "ABE1234");
        EXPECT_EQ(cells.at(2), i == 0 ? QString::fromUtf8(c.duration) : QString());
        EXPECT_EQ(cells.at(5), i == 0 ? QStringLiteral("A7") : QString());
        ASSERT_TRUE(listed.contains(cells.at(3)));
        EXPECT_EQ(cells.at(4), listed[cells.at(3)]);
    }
    QStringList marked;
    for (const web::GridRow& row : rows)
        if (row.cells.at(4).endsWith(QStringLiteral(" (εκτός τιμοκαταλόγου)"))) marked << row.cells.at(3);
    EXPECT_EQ(marked.size(), c.minutes > 180 ? 3 : 2) << marked.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Office, CarParkStays,
                         ::testing::Values(StayCase{"hour_and_40", 100, "01:40"},
                                           StayCase{"day_and_13_hours", 37 * 60, "1 ημ. 13:00"},
                                           StayCase{"whole_days", 3 * 1440, "3 ημ. 00:00"},
                                           // past the regional formatter's ten decimals
                                           StayCase{"twelve_decimals", 100, "01:40", "Dekadika_m=12"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(OfficeTest, TheTickKeepsUpWithTheKiosksDocuments) {
    start();
    open_office();
    office_send("b_stays", "click");
    EXPECT_TRUE(office->control("stays").rows().empty());
    enter("ABE1234");
    office_send("tick", "timer");
    EXPECT_EQ(office_cells("stays", 0), QStringList(4, QStringLiteral("ABE1234")));
    office_send("b_takings", "click");
    choose("ABE1234", 10);
    send("IWButton2", "click");
    office_send("tick", "timer");
    EXPECT_EQ(office->control("takings").rows().at(0).cells.at(2), "2");
}

// Everything the program's daily logs hold so far.
QString day_logs(const QString& root) {
    // Files that do not open are skipped, and the order in which the iterator visits files is not
    // fixed, so the text is good for searching but not for comparing as a whole.
    QString text;
    for (QDirIterator it(root + "appdata", QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    return text;
}

// An office page reads the installation as the kiosk does but writes only its own lines.
TEST_F(OfficeTest, AnOfficePageLoadWritesNoKioskSessionStartLinesNorAnUnusedKioskPage) {
    add_user(1, "Μαρία", "k1");
    open_office("k1");
    const QString office_lines = day_logs(root);
    EXPECT_TRUE(office_lines.contains("office: user 1 (Μαρία) signed in")) << office_lines.toStdString();
    const QStringList kiosk_start = {"park: " + QDir(root).absolutePath(), "Park->DB:", "Park: Είσοδος"};
    for (const QString& line : kiosk_start) EXPECT_FALSE(office_lines.contains(line)) << line.toStdString();
    // A kiosk page writes them only once someone signs in on it: pages loaded and left at the
    // user window (a flood of them) write nothing.
    start();
    park::Tmainpark never_used(program_file);
    never_used.takePending();
    const QString before_login = day_logs(root);
    for (const QString& line : kiosk_start) EXPECT_FALSE(before_login.contains(line)) << line.toStdString();
    session_test::send_to(*form, "IWButton25", "click", {{"password", "k1"}});
    const QString with_kiosk = day_logs(root);
    for (const QString& line : kiosk_start) EXPECT_EQ(with_kiosk.count(line), 1) << line.toStdString();
}

// The kiosk's first printouts and the office's reprints, both kept by recording printers.
class ReprintTest : public OfficeTest {
  protected:
    // The ticket is drawn with fonts, which need a GUI application, as the program has one.
    static void SetUpTestSuite() {
        OfficeTest::SetUpTestSuite();
        // Qt keeps references to argc and argv for as long as the application lives, so they are
        // static and outlive this function.
        static int argc = 1;
        static char name[] = "office_test";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process. If there is one already, app_ stays empty
        // and the teardown leaves the other alone.
        if (!QCoreApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    static void TearDownTestSuite() {
        app_.reset();
        OfficeTest::TearDownTestSuite();
    }

    void SetUp() override {
        OfficeTest::SetUp();
        // The kiosk gets its own recorder before a test calls start, which keeps its printouts
        // apart from those in office_printer.
        printer = &kiosk_printer;
        // The receipt form has #ANA on a line of its own, so a test can separate the price
        // analysis from the rest at the first line break.
        for (const auto& [file, text] : {std::pair{"ticket.txt", "#PLA|#REL|#OUT|#INB|#POS"},
                                         std::pair{"receipt.txt", "#PLA|#REL|#OUT|#INB\n#ANA"}}) {
            QFile f(root + "ornis_park/" + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\xEF\xBB\xBF") + text);
        }
        park_ini("productcode=PARK-IN\nprinter=Kiosk*58\nticketform=ticket.txt\nreceiptform=receipt.txt");
    }

    // Text and picture are both compared whatever the kind, so a job that also filled the part it
    // should leave empty is caught.
    static void expect_same_job(const print::RecordingPrinter::Job& again,
                                const print::RecordingPrinter::Job& first) {
        EXPECT_EQ(again.kind, first.kind);
        EXPECT_EQ(again.target, first.target);
        EXPECT_EQ(again.text.text, first.text.text);
        EXPECT_TRUE(again.picture.picture == first.picture.picture);
    }

    print::RecordingPrinter kiosk_printer;
    static std::unique_ptr<QGuiApplication> app_;
};

std::unique_ptr<QGuiApplication> ReprintTest::app_;

TEST_F(ReprintTest, AReprintPrintsWhatTheKioskPrintedTheFirstTime) {
    early_in_the_minute();
    start();
    enter("ABE1234", "B2");
    choose("ABE1234", 11);
    send("IWButton2", "click");
    ASSERT_FALSE(form->price_analysis.isEmpty());
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("akyrwtikob", "click");
    const std::vector<print::RecordingPrinter::Job> first = kiosk_printer.jobs();
    ASSERT_EQ(first.size(), 3u);

    open_office();
    ASSERT_TRUE(office->reprint(94, 7));
    ASSERT_TRUE(office->reprint(95, 3));
    ASSERT_TRUE(office->reprint(91, 1));
    const std::vector<print::RecordingPrinter::Job> again = office_printer.jobs();
    ASSERT_EQ(again.size(), 3u);
    {
        SCOPED_TRACE("entry ticket");
        EXPECT_EQ(again[0].kind, print::RecordingPrinter::Kind::Picture);
        expect_same_job(again[0], first[0]);
    }
    {
        // The sale was cancelled since: above what it printed, the receipt says so.
        SCOPED_TRACE("receipt with its price analysis");
        EXPECT_FALSE(again[1].text.text.section('\n', 2).isEmpty());
        EXPECT_EQ(again[1].text.text.section('\n', 0, 0), "*** ΑΚΥΡΩΜΕΝΟ (ΑΚΥ#1) ***");
        EXPECT_EQ(again[1].text.text.section('\n', 1), first[1].text.text);
    }
    {
        // The cancellation's analysis is the sale's, kept with it: the whole receipt is the same.
        SCOPED_TRACE("cancellation");
        EXPECT_FALSE(again[2].text.text.section('\n', 1).isEmpty());
        expect_same_job(again[2], first[2]);
    }

    EXPECT_FALSE(office->reprint(95, 4));
    office_send("b_reprint", "click");
    office_send("b_reprint_go", "click", {{"reprint_type", "95"}, {"reprint_number", "4"}});
    EXPECT_EQ(office->control("reprint_status").text(), "Δεν βρέθηκε το παραστατικό.");
    EXPECT_EQ(office_printer.jobs().size(), 3u);
}

}  // namespace
}  // namespace office_test

namespace office_test {
namespace {

// The tariff check lists, in plain Greek, the stays a service's tariff does not cover.
TEST_F(OfficeTest, TheTariffCheckListsTheStaysNoLineCovers) {
    add_user(1, "Μαρία", "k1");
    open_office("k1");
    office_send("b_preview", "click");
    office_send("b_check", "click");
    EXPECT_TRUE(office->control("preview_price").text().startsWith("Έλεγχος τιμοκαταλόγων: "))
        << office->control("preview_price").text().toStdString();
    const QStringList findings = office_cells("preview_analysis", 0);
    EXPECT_FALSE(
        findings.filter(QRegularExpression("^Στάση: είσοδος .*καμία γραμμή δεν την καλύπτει")).isEmpty())
        << findings.join('\n').toStdString();
    EXPECT_FALSE(findings.join('\n').contains("Πλύσιμο"));  // a fixed price is the same for every stay
}

}  // namespace
}  // namespace office_test
