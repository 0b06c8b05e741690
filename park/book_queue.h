#pragma once
// The book is the car park's paper record: an entry the book printer did not take is kept in a
// file beside the daily log and printed, before any later entry and in order, by the next book
// printout once the printer takes data again. One queue per file serves every page of the program.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace park {

class BookQueue {
  public:
    using Write = std::function<void(const QByteArray&)>;

    // The queue of one file for the whole program, with what the file kept from an earlier run.
    static std::shared_ptr<BookQueue> shared(const QString& file);
    explicit BookQueue(QString file);

    // Puts entry after the entries kept before it and writes them all, oldest first, through
    // write. An entry is taken off only once write returned for it; when write throws, the entry
    // and every one after it stay kept (in the file) and the error is thrown on. Waits at most
    // `wait` for another page's printout of the queue; then throws std::runtime_error naming
    // device, with the entry kept. Returns how many entries were written, this one included.
    int print(const QByteArray& entry, const Write& write, std::chrono::milliseconds wait,
              const QString& device);

    // The entries kept now, oldest first.
    std::deque<QByteArray> kept() const;

  private:
    void save();  // with mutex_ held: the file holds what is kept, and is removed when nothing is

    QString file_;
    mutable std::mutex mutex_;  // entries_ and the file
    std::deque<QByteArray> entries_;
    std::timed_mutex printing_;  // one page writes the queue at a time
};

}  // namespace park
