// The office page's takings, car park, reprint and tick against documents written by the kiosk's
// own flows; and that the page reads only.

#include "office_fixture.h"

#include "platform/print/recording_printer.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>

namespace office_test {
namespace {

// Plays a scripted day at the kiosk, then compares the office's figures with sums that SQL takes
// from the same tables, so the expected values do not come from the code under test.
class TakingsTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        other().execute(
            R"(insert into "diakanonismos" ("Aa", "Perigrafh", "order") values (1, 'Μετρητά', 1))");
        other().execute(R"(insert into "diakanonismos" ("Aa", "Perigrafh", "order") values (4, 'Κάρτα', 2))");
        add_user(1, "Μαρία", "k1");
        add_user(2, "Γιώργος", "k2");
        // The numbers are the "Aa" of the two payment methods inserted above; kiosk_day picks 4
        // for its card sale.
        park_ini("payment=1,4");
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
        // The entry is moved back before the car is chosen, so the page prices a 90-minute stay,
        // 6.20 under service 11.
        backdate_open_stay("BBB2222", 90);
        send("kataxvrhsh", "click", {{"pinakida", "BBB2222"}});
        send("select_payment", "change", {}, 0, "4");
        send("listaproiontvn", "click", {}, 0, "11");  // 6.20 by card
        send("IWButton2", "click");
        choose("CCC3333", 10);  // 12.40 cash, the car stays
        send("paramonh", "click");
        // Choosing a plate that has already paid brings up the cancel button instead of a new
        // sale. User 2 is signed in by now, so the cancellation comes from another user than the
        // sale.
        send("kataxvrhsh", "click", {{"pinakida", "AAA1111"}});
        ASSERT_TRUE(visible("akyrwtikob"));
        send("akyrwtikob", "click");
        // One second before midnight is the last moment outside today, so a day boundary that is
        // off by a little would let the 99 in.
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
    // Opened without a code, which makes open_office skip the login although there is a user.
    open_office();
    for (const char* control :
         {"b_takings", "b_stays", "b_preview", "b_reprint", "b_export", "b_day", "b_price", "b_reprint_go"}) {
        SCOPED_TRACE(control);
        // The refusal comes as an exception when the form is driven directly; over HTTP the same
        // clicks are answered with 409.
        EXPECT_THROW(office_send(control, "click"), web::EventRefused);
    }
    // The timer is let through without a login, so the grids have to be checked for rows it might
    // have filled.
    office_send("tick", "timer");
    for (const char* grid : {"takings", "stays", "subscriptions"})
        EXPECT_TRUE(office->control(grid).rows().empty());
    EXPECT_FALSE(office->takeDownload(QStringLiteral("1")).has_value());
    office_send("login", "click", {{"password", "K1"}});  // letter case counts, as at the kiosk
    // The sign-in window stays open after a wrong code, and the next click shows that the views
    // are still refused.
    EXPECT_TRUE(office->control("userwin").visible());
    EXPECT_THROW(office_send("b_stays", "click"), web::EventRefused);
    office_send("login", "click", {{"password", "k1"}});
    office_send("b_stays", "click");
    EXPECT_EQ(office_cells("stays", 0), QStringList{"ABE1234"});
}

TEST_F(OfficeTest, TheCarParkShowsEachStayPricedUnderEachService) {
    early_in_the_minute();
    start();
    enter("ABE1234", "A7");
    backdate_open_stay("ABE1234", 100);
    open_office();
    office_send("b_stays", "click");
    const auto& columns = office->control("stays").columns();
    // The plate is in cell 0, the length of the stay in 2 and the place in 3. The services follow
    // from column 4 on, one column each.
    const web::GridRow row = office->control("stays").rows().at(0);
    EXPECT_EQ(row.cells.at(0), "ABE1234");
    EXPECT_EQ(row.cells.at(3), "A7");
    EXPECT_EQ(row.cells.at(2), minutes_to_dhm(100));
    // The kiosk's own service list for the same car, price by price.
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    for (const web::GridRow& service : form->control("listaproiontvn").rows()) {
        SCOPED_TRACE(service.cells.at(0).toStdString());
        const qsizetype column = columns.indexOf(service.cells.at(0));
        // indexOf gives -1 for a service without a column, and a result below 4 would mean a clash
        // with the heading of a fixed column. Both stop the test before the index is used on the
        // row.
        ASSERT_GE(column, 4);
        EXPECT_EQ(row.cells.at(column), service.cells.at(1));
    }
}

TEST_F(OfficeTest, TheTickKeepsUpWithTheKiosksDocuments) {
    start();
    open_office();
    office_send("b_stays", "click");
    EXPECT_TRUE(office->control("stays").rows().empty());
    // The car enters after the view was drawn, so the tick is what has to bring it in.
    enter("ABE1234");
    office_send("tick", "timer");
    EXPECT_EQ(office_cells("stays", 0), QStringList{"ABE1234"});
    office_send("b_takings", "click");
    choose("ABE1234", 10);
    send("IWButton2", "click");
    office_send("tick", "timer");
    // The view was opened when the entry was the day's one document; the sale makes it 2.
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
TEST_F(OfficeTest, AnOfficePageLoadWritesNoKioskSessionStartLines) {
    add_user(1, "Μαρία", "k1");
    open_office("k1");
    // Read before the kiosk page starts, because both pages log under the same root and their
    // lines could not be told apart afterwards.
    const QString office_lines = day_logs(root);
    EXPECT_TRUE(office_lines.contains("office: user 1 (Μαρία) signed in")) << office_lines.toStdString();
    // The same texts are looked for twice, absent after the office page and present after the
    // kiosk page. The second search proves that the first did not pass because of a misspelt line.
    const QStringList kiosk_start = {"park: " + QDir(root).absolutePath(), "Park->DB:", "Park: Είσοδος"};
    for (const QString& line : kiosk_start) EXPECT_FALSE(office_lines.contains(line)) << line.toStdString();
    // The same log, after a kiosk page starts, has each of them.
    start();
    const QString with_kiosk = day_logs(root);
    for (const QString& line : kiosk_start) EXPECT_TRUE(with_kiosk.contains(line)) << line.toStdString();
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
    // With an empty analysis the receipts could match without proving that the office works the
    // analysis out again.
    ASSERT_FALSE(form->price_analysis.isEmpty());
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("akyrwtikob", "click");
    // The jobs come in the order of the steps above: entry ticket, receipt, cancellation. The
    // reprints below follow the same order, so equal positions can be compared.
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
        SCOPED_TRACE("receipt with its price analysis");
        // Everything after the first line is the analysis; it must be there before equality with
        // the first receipt means anything.
        EXPECT_FALSE(again[1].text.text.section('\n', 1).isEmpty());
        expect_same_job(again[1], first[1]);
    }
    {
        // The kiosk's cancellation carries the analysis its page showed then, which no document
        // keeps: the rest of the receipt is the same.
        SCOPED_TRACE("cancellation");
        EXPECT_EQ(again[2].kind, first[2].kind);
        // Compares the first line alone, which ends before the analysis.
        EXPECT_EQ(again[2].text.text.section('\n', 0, 0), first[2].text.text.section('\n', 0, 0));
    }

    // The sale above is receipt 3, so 4 is a number not yet issued. The direct call returns false,
    // and the page reports the same case in its status text.
    EXPECT_FALSE(office->reprint(95, 4));
    office_send("b_reprint", "click");
    office_send("b_reprint_go", "click", {{"reprint_type", "95"}, {"reprint_number", "4"}});
    EXPECT_EQ(office->control("reprint_status").text(), "Δεν βρέθηκε το παραστατικό.");
    // Still the three jobs from before, so neither failed attempt printed.
    EXPECT_EQ(office_printer.jobs().size(), 3u);
}

}  // namespace
}  // namespace office_test
