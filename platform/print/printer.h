#pragma once
// The seam between a program's printouts and the printers: each job names the system printer or
// the device it goes to, so nothing is selected beforehand and nothing stays selected after it.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <chrono>

namespace print {

// How long a caller waits for one job: for its turn behind the jobs already waiting for the same
// printer or device, and for its end.
struct Patience {
    std::chrono::milliseconds turn;
    std::chrono::milliseconds whole;
};

// Plain text over as many pages as it needs, from the top-left of the printable area.
struct TextJob {
    QString text;
    QString fontFamily;  // a monospace font stands in when the family is missing
    int pointSize = 0;
};

// A picture stretched onto the page at `at` (see stretchedSize in printers.h).
struct PictureJob {
    QImage picture;
    QPoint at;
    int displayDpi = 96;
};

// Where printouts go. A job either ends printed or throws std::runtime_error with the reason
// (no printer, a job the printer refused, a device that cannot be opened or took nothing, a
// job that did not start or finish within its patience).
class Printer {
  public:
    virtual ~Printer() = default;
    // One job on the system printer that `printer` picks: a name, or a pattern as find_printer
    // reads it; a name that no installed printer has prints on the default printer.
    virtual void printText(const QString& printer, const TextJob& job, Patience patience) = 0;
    virtual void printPicture(const QString& printer, const PictureJob& job, Patience patience) = 0;
    // The bytes, as they are, to a device file (a printer port, a USB printer).
    virtual void writeRaw(const QString& device, const QByteArray& bytes, Patience patience) = 0;
};

}  // namespace print
