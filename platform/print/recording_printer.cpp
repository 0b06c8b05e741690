/*
 * Fills one Job record per print call, with the other kinds' fields left empty, and passes it to
 * keep, which stores it or throws the staged failure. One mutex guards both the list and the
 * failure, so calls may come from several threads.
 */
#include "platform/print/recording_printer.h"

#include <stdexcept>
#include <utility>

namespace print {

void RecordingPrinter::printText(const QString& printer, const TextJob& job, Patience patience) {
    keep(Job{Kind::Text, printer, job, {}, {}, patience});
}

void RecordingPrinter::printPicture(const QString& printer, const PictureJob& job, Patience patience) {
    keep(Job{Kind::Picture, printer, {}, job, {}, patience});
}

void RecordingPrinter::writeRaw(const QString& device, const QByteArray& bytes, Patience patience) {
    keep(Job{Kind::Raw, device, {}, {}, bytes, patience});
}

std::vector<RecordingPrinter::Job> RecordingPrinter::jobs() const {
    std::lock_guard lock(mutex_);
    // The caller gets a copy made under the lock, which later jobs do not alter.
    return jobs_;
}

void RecordingPrinter::failWith(std::optional<QString> reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
}

void RecordingPrinter::keep(Job job) {
    std::lock_guard lock(mutex_);
    if (failure_) throw std::runtime_error(failure_->toStdString());
    jobs_.push_back(std::move(job));
}

}  // namespace print
