// What the kiosk's flows send to the printer: the entry ticket, the sale's receipt, the
// cancellation's receipt, each followed by its book line; and each of those receipts or tickets
// printed again from its document's type and number, as it came out the first time.
#include "business_fixture.h"
#include "common/CLogDisk.h"
#include "common/kelvotools.h"
#include "park/printing.h"
#include "platform/print/raw_device.h"
#include "platform/print/recording_printer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <memory>

namespace business_test {
namespace {

using Job = print::RecordingPrinter::Job;
using JobKind = print::RecordingPrinter::Kind;

class PrintoutsTest : public BusinessTest {
  protected:
    // The ticket is drawn with fonts, which need a GUI application, as the program has one.
    static void SetUpTestSuite() {
        BusinessTest::SetUpTestSuite();
        static int argc = 1;
        static char name[] = "business_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    static void TearDownTestSuite() {
        app_.reset();
        BusinessTest::TearDownTestSuite();
    }

    void SetUp() override {
        BusinessTest::SetUp();
        printer = &recorder;
        for (const auto& [name, text] :
             {std::pair{"ticket.txt", "#PLA|#REL|#OUT|#INB|#POS"},
              std::pair{"receipt.txt", "#PLA|#REL|#OUT|#INB\n#ANA"}, std::pair{"bookin.txt", "IN|#PLA|#NUM"},
              std::pair{"bookout.txt", "OUT|#PLA|#NUM"}}) {
            QFile f(root + "ornis_park/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\xEF\xBB\xBF") + text);
        }
        park_ini(
            "productcode=PARK-IN\nprinter=Kiosk*58\nticketform=ticket.txt\nreceiptform=receipt.txt\n"
            "bookformin=bookin.txt\nbookformout=bookout.txt\nlptdos=0\nlptreverse=0");
    }

    QString time_of(int type) {
        return park::date_time_text(
            other()
                .query(R"(select "Hmeromhnia" from "pvlhseis" where "Parastatiko" = ?)", {int64_t(type)})
                .rows.at(0)
                .toTimestamp("Hmeromhnia"));
    }

    print::RecordingPrinter recorder;
    static std::unique_ptr<QGuiApplication> app_;
};

std::unique_ptr<QGuiApplication> PrintoutsTest::app_;

TEST_F(PrintoutsTest, EntrySaleAndCancellationPrintTheirOwnAndPrintAgainTheSame) {
    start();
    enter("ABE1234", "a1");
    choose("ABE1234", 11);
    send("IWButton2", "click");
    const QString saleAnalysis = form->price_analysis;
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("akyrwtikob", "click");
    const QString cancellationAnalysis = form->price_analysis;

    const std::vector<Job> jobs = recorder.jobs();
    ASSERT_EQ(jobs.size(), 6u);
    const QString entered = time_of(94), sold = time_of(95);
    const QString book = print::parallelPortDevice(1);
    auto bookLine = [](const QString& line) { return park::book_bytes({line}, false, 0, false, false); };

    // The entry ticket: a picture with the barcode, no reference, the position.
    EXPECT_EQ(jobs[0].kind, JobKind::Picture);
    EXPECT_EQ(jobs[0].target, "Kiosk*58");
    EXPECT_TRUE(jobs[0].picture.picture == park::ticket_picture("ABE1234||" + entered + "|" + entered + "|A1",
                                                                "Lucida Console", 9, 96, "ABE1234"));
    EXPECT_EQ(jobs[1].kind, JobKind::Raw);
    EXPECT_EQ(jobs[1].target, book);
    EXPECT_EQ(jobs[1].bytes, bookLine("IN|ABE1234|7"));

    // The sale: text with the entry's reference, both moments and the price analysis.
    ASSERT_EQ(jobs[2].kind, JobKind::Text);
    EXPECT_EQ(jobs[2].target, "Kiosk*58");
    EXPECT_FALSE(saleAnalysis.isEmpty());
    EXPECT_EQ(jobs[2].text.text, "ABE1234|Αεσ ΕΙΣ#7|" + sold + "|" + entered + "\n" + saleAnalysis);
    EXPECT_EQ(jobs[3].bytes, bookLine("OUT|ABE1234|3"));

    // The cancellation: the sale's reference and no moment of its own.
    ASSERT_EQ(jobs[4].kind, JobKind::Text);
    EXPECT_EQ(jobs[4].text.text, "ABE1234|Αλπ ΑΛΠ#3||" + entered + "\n" + cancellationAnalysis);
    EXPECT_EQ(jobs[5].bytes, bookLine("OUT|ABE1234|1"));

    // Each printed again from its type and number, with the analysis the caller has.
    print::RecordingPrinter again;
    QStringList log;
    const park::PrintLog logger = [&log](const QString& line) { log << line; };
    park::reprint_receipt(form->printing, again, other(), logger, 94, 7);
    park::reprint_receipt(form->printing, again, other(), logger, 95, 3, saleAnalysis);
    park::reprint_receipt(form->printing, again, other(), logger, 91, 1, cancellationAnalysis);
    const std::vector<Job> reprinted = again.jobs();
    ASSERT_EQ(reprinted.size(), 3u);  // no second book line
    for (size_t i = 0; i < reprinted.size(); ++i) {
        SCOPED_TRACE(i);
        const Job& first = jobs[2 * i];
        EXPECT_EQ(reprinted[i].kind, first.kind);
        EXPECT_EQ(reprinted[i].target, first.target);
        // The sale was cancelled since: its receipt printed again says so above what it printed.
        EXPECT_EQ(reprinted[i].text.text, (i == 1 ? "*** ΑΚΥΡΩΜΕΝΟ (ΑΚΥ#1) ***\n" : "") + first.text.text);
        EXPECT_TRUE(reprinted[i].picture.picture == first.picture.picture);
    }
    EXPECT_EQ(
        log, QStringList({"Print: ticket.txt - Kiosk*58", "Park: Print done", "Print: receipt.txt - Kiosk*58",
                          "Park: Print done", "Print: receipt.txt - Kiosk*58", "Park: Print done"}));

    EXPECT_THROW(park::reprint_receipt(form->printing, again, other(), logger, 95, 4), std::runtime_error);
}

// The receipt of a cancellation tells of the sale it cancels, not of the car this page handled
// last: the sale's own stay entry and the analysis its receipt printed. Printed again, it is the
// same receipt.
TEST_F(PrintoutsTest, ACancellationPrintsTheCancelledSalesOwnEntryAndAnalysis) {
    start();
    // The sale to cancel: 150 minutes under the hourly tiers.
    enter("KHX1111");
    backdate_open_stay("KHX1111", 150);
    choose("KHX1111", 11);
    send("IWButton2", "click");
    const QString cancelledAnalysis = form->price_analysis;
    // Another car afterwards on the same page, 70 minutes: the page now holds its entry and analysis.
    enter("ABE1234");
    backdate_open_stay("ABE1234", 70);
    choose("ABE1234", 11);
    send("IWButton2", "click");
    ASSERT_NE(form->price_analysis, cancelledAnalysis);

    send("kataxvrhsh", "click", {{"pinakida", "KHX1111"}});
    send("akyrwtikob", "click");
    ASSERT_EQ(documents(91), 1);

    const db::Row sale =
        other()
            .query(R"(select p."Aa", p."Pinakida", k."Enarjh" from "pvlhseis" p join "kinhseis" k )"
                   R"(on k."aapar" = p."Aa" where p."Parastatiko" = 95 and p."Pinakida" = 'KHX1111')")
            .rows.at(0);
    const std::vector<Job> jobs = recorder.jobs();
    ASSERT_EQ(jobs.size(), 10u);  // two tickets, two sales, the cancellation; each with its book line
    ASSERT_EQ(jobs[8].kind, JobKind::Text);
    const QStringList fields = jobs[8].text.text.section('\n', 0, 0).split('|');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0], sale.toText("Pinakida"));
    EXPECT_EQ(fields[1], "Αλπ ΑΛΠ#3");
    EXPECT_EQ(fields[2], "");
    EXPECT_EQ(fields[3], park::date_time_text(sale.toTimestamp("Enarjh")));
    EXPECT_FALSE(cancelledAnalysis.isEmpty());
    EXPECT_EQ(jobs[8].text.text.section('\n', 1), cancelledAnalysis);

    // Printed again from its type and number alone, each receipt equals its first print; the
    // sale's now says above it that it was cancelled.
    print::RecordingPrinter again;
    const park::PrintLog quiet = [](const QString&) {};
    park::reprint_receipt(form->printing, again, other(), quiet, 95, 3);
    park::reprint_receipt(form->printing, again, other(), quiet, 91, 1);
    ASSERT_EQ(again.jobs().size(), 2u);
    EXPECT_EQ(again.jobs()[0].text.text, "*** ΑΚΥΡΩΜΕΝΟ (ΑΚΥ#1) ***\n" + jobs[2].text.text);
    EXPECT_EQ(again.jobs()[1].text.text, jobs[8].text.text);
}

// A database made before analyses were kept gets their table when a page starts; nothing else
// of it changes, and the sale written next keeps its analysis.
TEST_F(PrintoutsTest, ADatabaseWithoutTheAnalysisTableGetsItAtStart) {
    other().execute(R"(drop table "price_analyses")");
    const auto columns = [&] {
        return other()
            .query(R"(select count(*) as n from rdb$relation_fields where rdb$system_flag = 0)")
            .rows.at(0)
            .toInt("n");
    };
    const int64_t before = columns();
    start();
    EXPECT_EQ(columns(), before + 2);
    enter("ABE1234");
    backdate_open_stay("ABE1234", 70);
    choose("ABE1234", 11);
    send("IWButton2", "click");
    EXPECT_EQ(other()
                  .query(R"(select "analysis" from "price_analyses" where "aapar" = )"
                         R"((select "Aa" from "pvlhseis" where "Parastatiko" = 95))")
                  .rows.at(0)
                  .toText("analysis"),
              form->price_analysis);
}

// The book is the car park's paper record: entries a stalled book printer did not take are kept
// beside the daily log, named in it, and printed in order before the next entry once the printer
// takes data again.
TEST_F(PrintoutsTest, BookEntriesOfAStalledPrinterArePrintedInOrderOnceItTakesDataAgain) {
    park_ini("productcode=PARK-IN\nbookformin=bookin.txt\nbookformout=bookout.txt\nlptdos=0\nlptreverse=0");
    start();
    const auto kept_files = [&] {
        QStringList found;
        for (QDirIterator it(root, {"book-lpt1.kept"}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next();
        return found;
    };
    recorder.failWith(QString("Printer not available: book"));
    for (const char* plate : {"ABE1231", "ABE1232", "ABE1233"}) {
        SCOPED_TRACE(plate);
        send("kataxvrhsh", "click", {{"pinakida", plate}});
        EXPECT_THROW(send("IWButton2", "click", {{"park_position", ""}}), session_test::HandlerError);
    }
    EXPECT_EQ(documents(94), 3);
    ASSERT_EQ(kept_files().size(), 1);
    EXPECT_TRUE(QFileInfo(kept_files().front()).dir().entryList({"*.log"}).size() == 1)
        << "kept beside the daily log";
    EXPECT_TRUE(form->logdisk->Lines().join('\n').contains("book line kept for printing: IN|ABE1233|9"));

    recorder.failWith(std::nullopt);
    enter("ABE1234");
    auto bookLine = [](const QString& line) { return park::book_bytes({line}, false, 0, false, false); };
    std::vector<QByteArray> book;
    for (const Job& job : recorder.jobs()) book.push_back(job.bytes);
    EXPECT_EQ(book, (std::vector<QByteArray>{bookLine("IN|ABE1231|7"), bookLine("IN|ABE1232|8"),
                                             bookLine("IN|ABE1233|9"), bookLine("IN|ABE1234|10")}));
    EXPECT_TRUE(kept_files().isEmpty());
}

// A printer that fails ends the printout with an alert; the document stays written and the page
// goes back to rest.
TEST_F(PrintoutsTest, APrinterErrorReachesThePageAndKeepsTheDocument) {
    start();
    recorder.failWith(QString("Printer not available: Kiosk B 58mm"));
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    try {
        send("IWButton2", "click", {{"park_position", ""}});
        ADD_FAILURE() << "no error";
    } catch (const session_test::HandlerError& e) {
        EXPECT_NE(std::string(e.what()).find("Printer not available: Kiosk B 58mm"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(open_stays("ABE1234"), 1);
    EXPECT_FALSE(visible("messagedlg_"));
    EXPECT_TRUE(listed(*form, "ABE1234"));
}

}  // namespace
}  // namespace business_test
