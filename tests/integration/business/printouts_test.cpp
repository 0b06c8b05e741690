// What the kiosk's flows send to the printer: the entry ticket, the sale's receipt, the
// cancellation's receipt, each followed by its book line; and each of those receipts or tickets
// printed again from its document's type and number, as it came out the first time.
#include "business_fixture.h"
#include "common/kelvotools.h"
#include "park/printing.h"
#include "platform/print/raw_device.h"
#include "platform/print/recording_printer.h"

#include <QFile>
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
    const QString book = print::parallel_port_device(1);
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
        EXPECT_EQ(reprinted[i].text.text, first.text.text);
        EXPECT_TRUE(reprinted[i].picture.picture == first.picture.picture);
    }
    EXPECT_EQ(
        log, QStringList({"Print: ticket.txt - Kiosk*58", "Park: Print done", "Print: receipt.txt - Kiosk*58",
                          "Park: Print done", "Print: receipt.txt - Kiosk*58", "Park: Print done"}));

    EXPECT_THROW(park::reprint_receipt(form->printing, again, other(), logger, 95, 4), std::runtime_error);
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
