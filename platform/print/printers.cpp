#include "platform/print/printers.h"

#include "platform/print/rich_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include <stdexcept>

namespace print {

namespace {

// A fresh printer object on the named printer, with its default settings and the printable area
// as the page's paint rectangle.
void configure(QPrinter& printer, const QString& name) {
    printer.setPrinterName(name);
    if (printer.printerName() != name)
        throw std::runtime_error("Printer not available: " + name.toStdString());
    printer.setDocName(QString());
    printer.setFullPage(false);
    // Margins below the printer's own are raised to them: the paint rectangle is the printable area.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void finish(QPainter& painter, QPrinter& printer) {
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw std::runtime_error("Printing on " + printer.printerName().toStdString() + " failed");
}

}  // namespace

QStringList installedPrinters() {
    return QPrinterInfo::availablePrinterNames();
}

QString defaultPrinter() {
    return QPrinterInfo::defaultPrinterName();
}

QString find_printer(const QString& pattern, const QStringList& installed) {
    if (!pattern.contains('*')) return pattern;
    const QString prefix = pattern.section('*', 0, 0);
    const QString part = pattern.section('*', 1, 1);
    QString result = prefix;
    for (const QString& name : installed) {
        if (name.startsWith(prefix, Qt::CaseSensitive) && (part.isEmpty() || name.contains(part)))
            result = name;
    }
    return result;
}

QString resolvePrinter(const QString& name, const QStringList& installed, const QString& defaultPrinter) {
    return installed.contains(name) ? name : defaultPrinter;
}

QString chosenPrinter(const QString& nameOrPattern) {
    const QStringList installed = installedPrinters();
    // QPrinter quietly keeps its current printer for an unknown name, so resolve it here.
    QString chosen = resolvePrinter(find_printer(nameOrPattern, installed), installed, defaultPrinter());
    if (chosen.isEmpty()) throw std::runtime_error("No printer is installed");
    return chosen;
}

void printText(const QString& printerName, const QString& text, const QString& fontFamily, int pointSize) {
    QPrinter printer(QPrinter::HighResolution);
    configure(printer, printerName);
    // The fonts travel with the job. Without them Qt draws the letters as outlines under a text
    // layer of blank glyphs, and the print filters (pdftocairo) lose some of those blank glyphs:
    // the page looks right but its text (copy, search, PDF printers) misses characters.
    printer.setFontEmbeddingEnabled(true);

    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(printingFont(fontFamily, pointSize));
    doc.setPlainText(text);
    doc.documentLayout()->setPaintDevice(&printer);
    const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
    doc.setPageSize(page);

    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Cannot start a print job on " + printer.printerName().toStdString());
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !printer.newPage()) throw std::runtime_error("Printing failed: no new page");
        painter.save();
        painter.translate(0, -i * page.height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, i * page.height(), page.width(), page.height());
        ctx.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(ctx.clip);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();
    }
    finish(painter, printer);
}

QSize stretchedSize(QSize picture, int printerDpiX, int printerDpiY, int displayDpi) {
    return QSize(picture.width() * printerDpiX / displayDpi + printerDpiX / 2,
                 picture.height() * printerDpiY / displayDpi + printerDpiY / 2);
}

void print_bitmap(const QString& printerName, const QImage& picture, int x, int y, int displayDpi) {
    QPrinter printer(QPrinter::HighResolution);
    configure(printer, printerName);
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Cannot start a print job on " + printer.printerName().toStdString());
    const QSize size =
        stretchedSize(picture.size(), printer.logicalDpiX(), printer.logicalDpiY(), displayDpi);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(x, y), size), picture);
    finish(painter, printer);
}

}  // namespace print
