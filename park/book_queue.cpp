/*
 * Keeps printer entries in memory and mirrors them to a file when they have to wait. print()
 * appends first, then takes printing_ to drain the queue from the front. mutex_ is held only while
 * entries_ or the file is touched, not while write runs, so other pages can append meanwhile.
 */
#include "park/book_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <map>
#include <stdexcept>

namespace park {

// The key is the path text as given, so callers must spell one file's path the same way to share
// its queue.
std::shared_ptr<BookQueue> BookQueue::shared(const QString& file) {
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<BookQueue>> queues;
    const std::lock_guard lock(mutex);
    std::shared_ptr<BookQueue>& queue = queues[file];
    if (!queue) queue = std::make_shared<BookQueue>(file);
    return queue;
}

BookQueue::BookQueue(QString file) : file_(std::move(file)) {
    // One entry a line, in base64: the bytes go to the printer exactly as they were made.
    QFile kept(file_);
    if (!kept.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : kept.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) entries_.push_back(QByteArray::fromBase64(line.trimmed()));
}

void BookQueue::save() {
    if (entries_.empty()) {
        QFile::remove(file_);
        return;
    }
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // QSaveFile replaces the file only in commit(), so a failed write leaves the previous list
    // whole.
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot keep the book lines in " + file_.toStdString());
    for (const QByteArray& entry : entries_) out.write(entry.toBase64() + '\n');
    if (!out.commit()) throw std::runtime_error("Cannot keep the book lines in " + file_.toStdString());
}

int BookQueue::print(const QByteArray& entry, const Write& write, std::chrono::milliseconds wait,
                     const QString& device) {
    bool kept_in_file = false;
    {
        const std::lock_guard lock(mutex_);
        // Queued before printing_ is taken: the page printing now may write this entry too, and
        // this call then returns 0.
        entries_.push_back(entry);
        // Lines already waiting are in the file: this one joins them there at once.
        if (entries_.size() > 1) {
            save();
            kept_in_file = true;
        }
    }
    std::unique_lock printing(printing_, std::defer_lock);
    if (!printing.try_lock_for(wait)) {
        const std::lock_guard lock(mutex_);
        if (!kept_in_file) save();
        throw std::runtime_error("The book printer " + device.toStdString() +
                                 " is busy: the book line is kept and printed with the next one");
    }
    for (int written = 0;; ++written) {
        QByteArray next;
        {
            const std::lock_guard lock(mutex_);
            if (entries_.empty()) return written;
            next = entries_.front();
        }
        try {
            write(next);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            save();
            throw;
        }
        const std::lock_guard lock(mutex_);
        // The front is still the entry just written: others only append, and popping needs
        // printing_.
        entries_.pop_front();
        // With two entries in the file and one new, it shrinks to two, then one, then is removed;
        // a restart would otherwise print them again.
        if (kept_in_file || QFile::exists(file_)) save();
    }
}

std::deque<QByteArray> BookQueue::kept() const {
    const std::lock_guard lock(mutex_);
    return entries_;
}

}  // namespace park
