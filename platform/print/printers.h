#pragma once
// The system's printers: finding one by a name pattern and the two kinds of job the programs send
// (plain text over pages, a picture stretched onto a page). Each job names its printer and builds
// its own printer object: no selection outlives a job. The jobs take no lock: SystemPrinters
// (system_printers.h) runs them one at a time on the print system's line.

#include <QImage>
#include <QString>
#include <QStringList>

namespace print {

// The installed printers' names, in the system's order.
QStringList installedPrinters();
// The system's default printer; empty when there is none.
QString defaultPrinter();

// A pattern without "*" names a printer as it stands. Otherwise "prefix*part*..." picks the last
// installed printer whose name begins with prefix (exact case) and contains part (when part is
// not empty); the prefix itself when none does.
QString find_printer(const QString& pattern, const QStringList& installed);

// The printer a name selects: that printer when one is installed with exactly this name, the
// default printer otherwise (empty when there is no default either).
QString resolvePrinter(const QString& name, const QStringList& installed, const QString& defaultPrinter);

// The printer that a name or pattern picks: find_printer, then resolvePrinter, on the printers
// installed now. Throws std::runtime_error when no printer is installed at all.
QString chosenPrinter(const QString& nameOrPattern);

// One job with an empty title on the installed printer `printer`: text in the given font (a monospace font
// stands in when the family is missing) from the top-left of the printable area, over as many pages as it
// needs, without page numbers or added margins. Throws std::runtime_error when the job fails.
void printText(const QString& printer, const QString& text, const QString& fontFamily, int pointSize);

// One job on the installed printer `printer`: the picture stretched onto the rectangle at (x, y) of the
// printable area that is width * px / displayDpi + px / 2 wide and height * py / displayDpi + py / 2 high,
// with the printer's resolution px, py (integer arithmetic). Throws std::runtime_error when the job fails.
void print_bitmap(const QString& printer, const QImage& picture, int x, int y, int displayDpi = 96);
// That rectangle's size, for a printer resolution.
QSize stretchedSize(QSize picture, int printerDpiX, int printerDpiY, int displayDpi);

}  // namespace print
