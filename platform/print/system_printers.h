#pragma once
// The real printers behind print::Printer: system printers through Qt Print Support (a fresh
// printer object per job) and devices through their files, each job on its target's line.

#include "platform/print/printer.h"

namespace print {

// The system printers share one line (one print system), each device has a line of its own
// (print_line.h). Holds no state of its own: any number of these may exist.
class SystemPrinters : public Printer {
  public:
    void printText(const QString& printer, const TextJob& job, Patience patience) override;
    void printPicture(const QString& printer, const PictureJob& job, Patience patience) override;
    void writeRaw(const QString& device, const QByteArray& bytes, Patience patience) override;
};

// One SystemPrinters for whoever has not been given another Printer.
Printer& systemPrinters();

}  // namespace print
