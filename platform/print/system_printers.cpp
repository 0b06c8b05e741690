#include "platform/print/system_printers.h"

#include "platform/print/print_line.h"
#include "platform/print/printers.h"
#include "platform/print/raw_device.h"

#include <functional>

namespace print {

namespace {

// The line that every system-printer job shares: the print system is one target.
const QString kSystemLine = QStringLiteral("the system printer");

void run(const QString& target, const std::function<void(Deadline)>& job, Patience patience) {
    runInLine(target, job, std::chrono::steady_clock::now() + patience.whole, patience.turn);
}

}  // namespace

// The jobs hold copies of what they print: a caller that stops waiting returns while its job may
// still run on the line. The printer is looked up there too, so a print system that hangs holds
// up only this job.
void SystemPrinters::printText(const QString& printer, const TextJob& job, Patience patience) {
    run(
        kSystemLine,
        [printer, job](Deadline) {
            // Qualified: the member printText would hide the free function of printers.h.
            print::printText(chosenPrinter(printer), job.text, job.fontFamily, job.pointSize);
        },
        patience);
}

void SystemPrinters::printPicture(const QString& printer, const PictureJob& job, Patience patience) {
    run(
        kSystemLine,
        [printer, job](Deadline) {
            print_bitmap(chosenPrinter(printer), job.picture, job.at.x(), job.at.y(), job.displayDpi);
        },
        patience);
}

void SystemPrinters::writeRaw(const QString& device, const QByteArray& bytes, Patience patience) {
    run(
        device, [device, bytes](Deadline deadline) { writeDevice(device, bytes, deadline); }, patience);
}

Printer& systemPrinters() {
    static SystemPrinters printers;
    return printers;
}

}  // namespace print
