// Each kind of printout reaches the printer as the job it should be (a picture or text on the
// configured system printer, bytes on the book's port), filled from its own templates, checked
// on a recording printer instead of a print system.
#include "common/kelvotools.h"
#include "park/printing.h"
#include "platform/print/recording_printer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using park::Printout;
using Job = print::RecordingPrinter::Job;
using JobKind = print::RecordingPrinter::Kind;

// Any statement reaching the database is a fault here: no suppression check is set.
struct NoDatabase : db::Executor {
    db::Result query(const QString& sql, const db::Params&) override {
        throw std::runtime_error("unexpected statement: " + sql.toStdString());
    }
    // Goes through query, so a changing statement throws in the same way and no row count is ever
    // returned.
    int execute(const QString& sql, const db::Params& p) override { return int(query(sql, p).rows.size()); }
};

// Holds what a printout needs: a folder with templates, the settings that name them, a document, a
// printer and a log. Each template starts with its own mark (T, R, IN or OUT), so the text of a
// job shows which one was filled.
class PrintoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = regional_settings();
        set_regional_settings({',', QString("€"), true, '/', ':', "dd/mm/yyyy", "hh:nn:ss"});
        qputenv("ORNIS_LPT1_DEVICE", "/dev/book-port");
        write("ticket.txt", "T|#PLA|#OUT|#REL");
        // The CR LF in this template comes out as a bare line feed in the filled receipt. #ANA
        // stands only here, so the price analysis appears on receipts alone.
        write("receipt.txt", "R|#PLA|#OUT|#REL\r\n#ANA");
        write("bookin.txt", "IN|#PLA|#OUT|#REL");
        write("bookout.txt", "OUT|#PLA|#OUT|#REL");
        settings.folder = dir.path();
        settings.ticketform = "ticket.txt";
        settings.receiptform = "receipt.txt";
        settings.bookformin = "bookin.txt";
        settings.bookformout = "bookout.txt";
        settings.b_printer = "Kiosk*58";
        // A single outbound type keeps receipt_allowed from holding back a receipt because of the
        // document's type.
        settings.b_exerxomena = "95";
        // Without code page 737 and reverse feeds, the book's job holds just the encoded line. The
        // flags given to book_bytes in the check of that job must match these settings.
        settings.b_lptdos = false;
        settings.b_lptreverse = 0;
        doc.Parastatiko = 95;
        doc.Pinakida = "ABE1234";
        doc.Hmeromhnia = QDateTime(QDate(2025, 3, 3), QTime(12, 5, 9));
        doc.price_analysis = "10:00 5,00\n11:00 0,00";
    }
    void TearDown() override {
        qunsetenv("ORNIS_LPT1_DEVICE");
        set_regional_settings(saved);
    }

    void write(const QString& name, const QByteArray& text) {
        // The file is closed when f goes out of scope, so the template is complete before a
        // printout reads it. A failed assertion leaves only this helper, and SetUp would carry on.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    park::PrintLog logger() {
        // The callback holds the fixture by pointer, so it must not be kept beyond the test.
        return [this](const QString& line) { log << line; };
    }

    QTemporaryDir dir;
    RegionalSettings saved;
    park::PrintSettings settings;
    park::PrintedDocument doc;
    print::RecordingPrinter printer;
    NoDatabase noDatabase;
    QStringList log;
};

void expect_patience(const Job& job, print::Patience expected) {
    EXPECT_EQ(job.patience.turn, expected.turn);
    EXPECT_EQ(job.patience.whole, expected.whole);
}

struct KindCase {
    const char* name;
    Printout printout;
    QString receiptTemplate;
    QString filled;  // the receipt or ticket text after filling
    QString bookLine;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from PrintoutTest.
class PrintoutKinds : public PrintoutTest, public ::testing::WithParamInterface<KindCase> {};

// Runs both halves of a printout on one printer and checks the two jobs in the order they were
// sent. The document is of type 95 in each case, so template and job kind must follow from the
// Printout passed in, not from the document.
TEST_P(PrintoutKinds, ReceiptOrTicketThenBookLine) {
    const KindCase& c = GetParam();
    park::print_receipt(settings, printer, doc, noDatabase, logger(), c.printout, "ΕΙΣ Α#16");
    park::print_book(settings, printer, doc, logger(), c.printout, "ΕΙΣ Α#16");
    // print_receipt logs its template and printer before printing and a closing line afterwards;
    // print_book logs only the closing line.
    EXPECT_EQ(log, QStringList({"Print: " + c.receiptTemplate + " - Kiosk*58", "Park: Print done",
                                "Park: Print done"}));

    const std::vector<Job> jobs = printer.jobs();
    // Stops the test here on a wrong count, since the jobs are then reached by index.
    ASSERT_EQ(jobs.size(), 2u);
    const Job& first = jobs[0];
    EXPECT_EQ(first.target, "Kiosk*58");  // the setting as it stands: the printer side reads a pattern
    expect_patience(first, park::receipt_patience);
    if (c.printout == Printout::EntryTicket) {
        ASSERT_EQ(first.kind, JobKind::Picture);
        EXPECT_EQ(first.picture.at, QPoint(0, 0));
        EXPECT_EQ(first.picture.displayDpi, park::display_dpi);
        // The expected picture is drawn anew from the filled text with the same settings, so the
        // check needs no stored image that would depend on the fonts of one machine.
        EXPECT_TRUE(first.picture.picture == park::ticket_picture(c.filled, settings.font_name,
                                                                  settings.font_size,
                                                                  settings.b_pixelsperinch, doc.Pinakida));
    } else {
        ASSERT_EQ(first.kind, JobKind::Text);
        EXPECT_EQ(first.text.text, c.filled);
        // The fixture chooses no font, so this family and size are what a text printout gets when
        // none is set.
        EXPECT_EQ(first.text.fontFamily, "Lucida Console");
        EXPECT_EQ(first.text.pointSize, 9);
    }

    const Job& book = jobs[1];
    ASSERT_EQ(book.kind, JobKind::Raw);
    EXPECT_EQ(book.target, "/dev/book-port");
    expect_patience(book, park::book_patience);
    // The expected bytes come from book_bytes itself. This checks which line and flags reach the
    // port; the encoding has its own test with literal bytes.
    EXPECT_EQ(book.bytes, park::book_bytes({c.bookLine}, false, 0, false, false));
}

// A cancellation shares the receipt's template and the outbound book form; only the entry ticket
// uses the ticket template and the inbound form.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PrintoutKinds,
    ::testing::Values(KindCase{"EntryTicket", Printout::EntryTicket, "ticket.txt",
                               "T|ABE1234|03/03/2025 12:05:09|ΕΙΣ Α#16",
                               "IN|ABE1234|03/03/2025 12:05:09|ΕΙΣ Α#16"},
                      KindCase{"Receipt", Printout::Receipt, "receipt.txt",
                               "R|ABE1234|03/03/2025 12:05:09|ΕΙΣ Α#16\n10:00 5,00\n11:00 0,00",
                               "OUT|ABE1234|03/03/2025 12:05:09|ΕΙΣ Α#16"},
                      // The cancellation's receipt leaves out the document's moment; its book line keeps it.
                      KindCase{"CancellationReceipt", Printout::CancellationReceipt, "receipt.txt",
                               "R|ABE1234||ΕΙΣ Α#16\n10:00 5,00\n11:00 0,00",
                               "OUT|ABE1234|03/03/2025 12:05:09|ΕΙΣ Α#16"}),
    [](const ::testing::TestParamInfo<KindCase>& kind) { return std::string(kind.param.name); });

TEST_F(PrintoutTest, AFailingPrinterEndsThePrintoutWithItsReason) {
    printer.failWith(QString("out of paper"));
    // One round fails on a picture job and the other on a text job; the book's raw job fails in
    // both.
    for (Printout printout : {Printout::EntryTicket, Printout::Receipt}) {
        // Emptied for each round, so the counts below speak of this printout alone.
        log.clear();
        try {
            park::print_receipt(settings, printer, doc, noDatabase, logger(), printout, QString());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "out of paper");
        }
        EXPECT_EQ(log.size(), 1);  // the "Print: " line, no "Park: Print done"
        EXPECT_THROW(park::print_book(settings, printer, doc, logger(), printout, QString()),
                     std::runtime_error);
        // Still one line: print_book writes its closing line only after the printer has taken the
        // job, so a failure adds nothing to the log.
        EXPECT_EQ(log.size(), 1);
    }
    // A job that failed is not recorded as sent.
    EXPECT_TRUE(printer.jobs().empty());
}

// Blank settings mean there is nothing to print: no job and no error. A printer name of one space
// counts as blank too.
TEST_F(PrintoutTest, BlankTemplateOrPrinterSendsNothing) {
    settings.b_printer = " ";
    park::print_receipt(settings, printer, doc, noDatabase, logger(), Printout::Receipt, QString());
    // The printer is valid again, so from here on only the empty template names can stop the
    // printouts.
    settings.b_printer = "Kiosk*58";
    settings.ticketform.clear();
    settings.bookformin.clear();
    park::print_receipt(settings, printer, doc, noDatabase, logger(), Printout::EntryTicket, QString());
    park::print_book(settings, printer, doc, logger(), Printout::EntryTicket, QString());
    // The "Print: " line is written before the blank settings are noticed, so it appears for both
    // receipts without a closing line. The skipped book entry leaves no trace. The first line ends
    // in two spaces, one from the separator and one that is the printer name.
    EXPECT_EQ(log, QStringList({"Print: receipt.txt -  ", "Print:  - Kiosk*58"}));
    EXPECT_TRUE(printer.jobs().empty());
}

}  // namespace
