#pragma once
// A print::Printer that keeps every job it is given instead of printing it: a printout can be
// checked without a print system or a device, and a failing printer can be staged.

#include "platform/print/printer.h"

#include <mutex>
#include <optional>
#include <vector>

namespace print {

class RecordingPrinter : public Printer {
  public:
    enum class Kind { Text, Picture, Raw };
    struct Job {
        Kind kind = Kind::Text;
        QString target;  // the printer name or pattern, or the device
        TextJob text;
        PictureJob picture;
        QByteArray bytes;
        Patience patience{};
    };

    void printText(const QString& printer, const TextJob& job, Patience patience) override;
    void printPicture(const QString& printer, const PictureJob& job, Patience patience) override;
    void writeRaw(const QString& device, const QByteArray& bytes, Patience patience) override;

    // The jobs so far, in the order they came.
    std::vector<Job> jobs() const;
    // From now on every job throws std::runtime_error with this reason and is not kept; an empty
    // optional takes jobs again.
    void failWith(std::optional<QString> reason);

  private:
    void keep(Job job);

    mutable std::mutex mutex_;
    std::vector<Job> jobs_;
    std::optional<QString> failure_;
};

}  // namespace print
