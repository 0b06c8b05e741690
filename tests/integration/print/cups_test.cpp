// Receipts and tickets printed through a real CUPS scheduler onto cups-pdf queues (started by
// with_cups.sh), read back from the PDFs with poppler and zbar.
#include "common/kelvotools.h"
#include "park/printing.h"
#include "platform/print/printers.h"
#include "platform/print/system_printers.h"
#ifdef ORNIS_WITH_SCRATCH_DB
#include "tests/integration/db/scratch_database.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointF>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Blocks until the program ends or two minutes have passed. Returns what it wrote to standard
// output, read as UTF-8; standard error is left out, so a tool's complaint never mixes with the
// text being searched.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    // A crashed tool reports -1, which can't be taken for the 0 that callers read as success.
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdf_dir() {
    return qEnvironmentVariable("ORNIS_PDF_DIR", QDir::homePath() + "/PDF");
}

using Snapshot = std::map<QString, QDateTime>;

// Maps file name to modification time. The time is kept so that a PDF written again under an old
// name still counts as new.
Snapshot snapshot() {
    Snapshot s;
    for (const QFileInfo& f : QDir(pdf_dir()).entryInfoList({"*.pdf"}, QDir::Files))
        s[f.fileName()] = f.lastModified();
    return s;
}

// Counts one job per non-empty line of lpstat. The history outlives a test, so callers compare the
// count with an earlier one instead of expecting a fixed number.
int completed_jobs(const QString& queue) {
    return int(run("lpstat", {"-W", "completed", "-o", queue}).split('\n', Qt::SkipEmptyParts).size());
}

// With no queue named, lpstat -o lists the unfinished jobs of every queue, so blank output means
// that all are idle. After 1200 pauses of 100 ms, about two minutes, it returns without failing;
// the caller's own checks then decide.
void wait_until_queues_empty() {
    // A safety net against a hang, not a timing check.
    for (int i = 0; i < 1200 && !run("lpstat", {"-o"}).trimmed().isEmpty(); ++i) QThread::msleep(100);
}

// The first PDF written since `before` that is complete and that `wanted` accepts; empty when
// none turns up.
QString wait_for_pdf(const Snapshot& before, const std::function<bool(const QString&)>& wanted) {
    for (int i = 0; i < 600; ++i) {
        wait_until_queues_empty();
        // The map is ordered by name, so with several fitting files the first by name wins, not
        // the oldest.
        for (const auto& [name, when] : snapshot()) {
            auto old = before.find(name);
            if (old != before.end() && old->second == when) continue;
            const QString path = pdf_dir() + "/" + name;
            int rc = 0;
            // pdfinfo fails on a file that is still being written. Such a file is passed over and
            // looked at again in the next round, and `wanted` sees just the files that could be
            // read.
            run("pdfinfo", {path}, &rc);
            if (rc == 0 && wanted(path)) return path;
        }
        QThread::msleep(100);
    }
    return {};
}

QString pdf_text(const QString& path) {
    // -layout keeps words that stand on one printed line on one text line, which the searches for
    // a label with its value rely on. The final "-" sends the text to standard output.
    return run("pdftotext", {"-layout", path, "-"});
}

// Where the first word of page 1 begins, in points from the paper's top-left corner.
QPointF first_word_origin(const QString& path) {
    // -bbox gives an XHTML list of words with their boxes in points; the pattern takes the first
    // one. A page without words gives (-1, -1), which lies outside the range the caller expects.
    const QString html = run("pdftotext", {"-bbox", "-f", "1", "-l", "1", path, "-"});
    const QRegularExpression word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)")re");
    const QRegularExpressionMatch m = word.match(html);
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1, -1);
}

int pdf_pages(const QString& path) {
    const QString info = run("pdfinfo", {path});
    // "Pages:" is six characters long, so mid(6) leaves the padded number: "Pages:   2" gives 2.
    // Without such a line the result is 0, which fails a check for a minimum.
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return 0;
}

QString barcode_of(const QString& pdf, const QString& workDir) {
    const QString prefix = workDir + "/page";
    run("pdftoppm", {"-r", "150", "-png", "-f", "1", "-l", "1", pdf, prefix});
    // pdftoppm appends the page number to the prefix, with a width that depends on the document's
    // page count, so the image is looked up by pattern.
    QStringList pngs = QDir(workDir).entryList({"page*.png"}, QDir::Files, QDir::Name);
    if (pngs.isEmpty()) return {};
    const QString out = run("zbarimg", {"-q", "--raw", workDir + "/" + pngs.first()}).trimmed();
    // The folder serves every PDF tried in a test; an image left behind could be decoded in place
    // of the next one's.
    for (const QString& png : pngs) QFile::remove(workDir + "/" + png);
    return out;
}

// Any statement reaching the database is a fault in these tests.
struct NoDatabase : db::Executor {
    // Throws rather than giving an empty result, which could pass for a lookup that found nothing.
    db::Result query(const QString& sql, const db::Params&) override {
        throw std::runtime_error("unexpected statement: " + sql.toStdString());
    }
    // Goes through query(), so it throws too and the row count is not reached.
    int execute(const QString& sql, const db::Params& p) override { return int(query(sql, p).rows.size()); }
};

// The queues and the PDF folder are shared by the tests and outlive them. What sets one test's
// printout apart is its random plate, together with the snapshot taken before printing.
class CupsPrinting : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The expected texts depend on these settings: 12.4 must come out as 12,40 with a decimal
        // comma.
        set_regional_settings({',', QString("€"), true, '/', ':', "dd/mm/yyyy", "hh:nn:ss"});
        // The upper bound is exclusive, so the number runs from 1000 to 9998.
        plate = "PRN" + QString::number(QRandomGenerator::global()->bounded(1000, 9999));
        // Matches the 95 in b_exerxomena below; a receipt of type 96 is skipped in
        // NothingPrintedWhenSkippedOrFailing.
        doc.Parastatiko = 95;
        doc.Pinakida = plate;
        doc.titlosp_ = "Ταμείο 1 / ΑΠΟΔΕΙΞΗ";
        doc.Seira = "Α";
        doc.Ariumospar = 41;
        doc.Hmeromhnia = QDateTime(QDate(2025, 3, 3), QTime(12, 0, 0));
        doc.apohmera = QDateTime(QDate(2025, 3, 3), QTime(10, 0, 0));
        doc.PerigrafhEidoys = "Στάθμευση ωριαία";
        doc.Posothta = 2;
        doc.monada_ = "Ώρες";
        // The amounts agree with one another: two hours at 5,00 make 10, and 24 percent on top
        // makes 12.4.
        doc.synolo_ = 12.4;
        doc.synolofpa_ = 10;
        doc.fpa_ = 24;
        doc.price_analysis = "03/03/2025 10:00 Πρώτη ώρα 5,00\n03/03/2025 11:00 Επόμενη ώρα 5,00";
        settings.folder = dir.path();
        settings.receiptform = "receipt.txt";
        settings.ticketform = "ticket.txt";
        settings.b_printer = "OrnisPdf";
        settings.b_exerxomena = "95";
        // The receipt as a Greek editor saves it: Windows-1253 without a byte-order mark.
        write("receipt.txt", to_windows_1253("ΑΠΟΔΕΙΞΗ #ORD#NUM\nΠινακίδα: #PLA\nΔιάρκεια: #DUR\n"
                                             "ΣΥΝΟΛΟ #TOT\n#ANA\n"));
        // This form starts with the UTF-8 byte-order mark, so the two forms cover both ways of
        // telling the encoding.
        write("ticket.txt", QString("#DOC\n#PLA\n#INB\n").toUtf8().prepend("\xEF\xBB\xBF"));
    }

    void write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        // A failed assertion leaves just this function, but GoogleTest still skips the test body
        // after a fatal failure in SetUp. The file is flushed and closed when `f` goes out of
        // scope.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    park::PrintLog logger() {
        // The callback holds `this`, so it must not outlive the fixture. Lines add up over several
        // calls; a test that prints again clears `log` first.
        return [this](const QString& line) { log << line; };
    }

    QTemporaryDir dir;
    QString plate;
    park::PrintedDocument doc;
    park::PrintSettings settings;
    print::SystemPrinters printers;
    QStringList log;
    NoDatabase noDatabase;
};

TEST_F(CupsPrinting, ReceiptComesOutWithPlateTotalAndAnalysis) {
    settings.b_printer = "Ornis*Other";  // a pattern: the queue whose name fits
    const int before = completed_jobs("OrnisOther");
    // Must come before printing: a PDF already in the snapshot would be taken for an old one and
    // skipped.
    const Snapshot files = snapshot();
    park::print_receipt(settings, printers, doc, noDatabase, logger(), park::Printout::Receipt, "ΕΙΣ Α#40");
    // The log shows the pattern as configured, not the name of the queue it led to.
    EXPECT_EQ(log, QStringList({"Print: receipt.txt - Ornis*Other", "Park: Print done"}));

    const QString pdf = wait_for_pdf(files, [&](const QString& p) { return pdf_text(p).contains(plate); });
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF with " << plate.toStdString();
    const QString text = pdf_text(pdf);
    EXPECT_TRUE(text.contains("ΑΠΟΔΕΙΞΗ Α41")) << text.toStdString();
    EXPECT_TRUE(text.contains("Διάρκεια: 2 Ώρες")) << text.toStdString();
    EXPECT_TRUE(text.contains("ΣΥΝΟΛΟ 12,40")) << text.toStdString();
    EXPECT_TRUE(text.contains("03/03/2025 10:00 Πρώτη ώρα 5,00")) << text.toStdString();
    EXPECT_TRUE(text.contains("03/03/2025 11:00 Επόμενη ώρα 5,00")) << text.toStdString();
    // The text starts at the printable area's corner: the queues leave a quarter-inch border.
    // The word's box begins a little below its line's top (the font's ascent is less than the
    // line's), but well within the first line.
    const QPointF origin = first_word_origin(pdf);
    // A quarter inch is 72 / 4 = 18 points.
    EXPECT_NEAR(origin.x(), 18, 0.5);
    EXPECT_GE(origin.y(), 18);
    EXPECT_LT(origin.y(), 21);
    EXPECT_EQ(completed_jobs("OrnisOther"), before + 1);
    QFile::remove(pdf);
}

TEST_F(CupsPrinting, LongReceiptGoesOnToFurtherPages) {
    QStringList lines;
    // Numbered lines show which part of a long printout is lost: 60 stands for the middle and 120
    // for the end.
    for (int i = 1; i <= 120; ++i) lines << QString("Περίοδος %1").arg(i);
    doc.price_analysis = lines.join('\n');
    const Snapshot files = snapshot();
    park::print_receipt(settings, printers, doc, noDatabase, logger(), park::Printout::Receipt, "");
    const QString pdf = wait_for_pdf(files, [&](const QString& p) { return pdf_text(p).contains(plate); });
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_GE(pdf_pages(pdf), 2);
    const QString text = pdf_text(pdf);
    EXPECT_TRUE(text.contains("Περίοδος 120"));
    EXPECT_TRUE(text.contains("Περίοδος 60"));
    QFile::remove(pdf);
}

TEST_F(CupsPrinting, TicketBarcodeDecodesToThePlate) {
    const Snapshot files = snapshot();
    park::print_receipt(settings, printers, doc, noDatabase, logger(), park::Printout::EntryTicket, "");
    EXPECT_EQ(log.last(), "Park: Print done");
    QString decoded;
    const QString pdf = wait_for_pdf(files, [&](const QString& p) {
        // wait_for_pdf returns as soon as this accepts a file, so `decoded` keeps the text of the
        // PDF returned. Accepting on contains() leaves the exact comparison to the check below,
        // where extra characters would show.
        decoded = barcode_of(p, dir.path());
        return decoded.contains(plate);
    });
    ASSERT_FALSE(pdf.isEmpty()) << "no ticket PDF decoding to " << plate.toStdString();
    EXPECT_EQ(decoded, plate);
    QFile::remove(pdf);
}

TEST_F(CupsPrinting, UnknownPrinterNameFallsBackToTheDefault) {
    settings.b_printer = "Nowhere";
    const int before = completed_jobs("OrnisPdf");
    // Both queues are counted, so a job sent to the wrong one is noticed as well.
    const int otherBefore = completed_jobs("OrnisOther");
    const Snapshot files = snapshot();
    park::print_receipt(settings, printers, doc, noDatabase, logger(), park::Printout::Receipt, "");
    const QString pdf = wait_for_pdf(files, [&](const QString& p) { return pdf_text(p).contains(plate); });
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(completed_jobs("OrnisPdf"), before + 1);
    EXPECT_EQ(completed_jobs("OrnisOther"), otherBefore);
    QFile::remove(pdf);
}

TEST_F(CupsPrinting, NothingPrintedWhenSkippedOrFailing) {
    const int before = completed_jobs("OrnisPdf");

    settings.b_exerxomena = "95,96";  // a receipt only for the first exit type
    doc.Parastatiko = 96;
    park::print_receipt(settings, printers, doc, noDatabase, logger(), park::Printout::Receipt, "");
    EXPECT_TRUE(log.isEmpty());

    settings.b_printer = "";  // no system printer: logged, not printed
    park::print_receipt(settings, printers, doc, noDatabase, logger(), park::Printout::EntryTicket, "");
    EXPECT_EQ(log, QStringList({"Print: ticket.txt - "}));

    log.clear();
    settings.b_printer = "OrnisPdf";
    settings.receiptform = "missing.txt";
    // Back to a type that gets a receipt; with 96 the call would be skipped before the missing
    // form mattered and nothing would be thrown.
    doc.Parastatiko = 95;
    EXPECT_THROW(
        park::print_receipt(settings, printers, doc, noDatabase, logger(), park::Printout::Receipt, ""),
        std::runtime_error);
    EXPECT_EQ(log, QStringList({"Print: missing.txt - OrnisPdf"}));  // no "Park: Print done"

    // A job sent by mistake in any of the three calls must finish first, or the completed count
    // would miss it.
    wait_until_queues_empty();
    EXPECT_EQ(completed_jobs("OrnisPdf"), before);
}

#ifdef ORNIS_WITH_SCRATCH_DB
TEST_F(CupsPrinting, SuppressionCheckRunsOnTheDatabase) {
    dbtest::useOwnLockFolderIfNeeded();
    auto scratch = dbtest::makeScratchDatabase(true);
    auto conn = scratch->open();
    // The demo's NAB1010 has an entry document (type 94) of a known customer.
    doc.Pinakida = "NAB1010";
    const int before = completed_jobs("OrnisPdf");

    // With 94 listed, the stored entry document holds the receipt back: the first line is logged,
    // but "Park: Print done" is not. Below, the list without 94 lets the same receipt through.
    settings.check_documents = "94";
    park::print_receipt(settings, printers, doc, *conn, logger(), park::Printout::Receipt, "");
    EXPECT_EQ(log, QStringList({"Print: receipt.txt - OrnisPdf"}));
    wait_until_queues_empty();
    EXPECT_EQ(completed_jobs("OrnisPdf"), before);

    log.clear();
    settings.check_documents = "95,96";
    park::print_receipt(settings, printers, doc, *conn, logger(), park::Printout::Receipt, "");
    EXPECT_EQ(log, QStringList({"Print: receipt.txt - OrnisPdf", "Park: Print done"}));
    wait_until_queues_empty();
    EXPECT_EQ(completed_jobs("OrnisPdf"), before + 1);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication is built, since its constructor loads the platform
    // plugin. Offscreen lets the test run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
