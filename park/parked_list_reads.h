#pragma once
// The parked list as last read for the pages of one program: after a document every open page
// needs the list again, and one read that began late enough serves them all, so a document costs
// a read or two rather than one per page. Only the bookkeeping lives here; the page reads.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace park {

// One open stay of the list: when it came, its plate and position as stored, its entry document.
struct ParkedCar {
    QDateTime entry;
    QString plate;
    QString position;
    QString document;
};

// One read of the open stays, oldest first, as the list shows them.
struct ParkedRows {
    std::vector<ParkedCar> cars;
    // The list's row texts and row links, made once per read for every page that shows it.
    QStringList items, documents;
};

class ParkedListReads {
  public:
    using Clock = std::chrono::steady_clock;

    // A read, with the highest generator value any page had seen before it began: every document
    // numbered up to it that had committed by then is in the rows.
    struct Read {
        std::shared_ptr<const ParkedRows> rows;
        int generator = -1;
        Clock::time_point began{};
    };

    // The reads every page of one database and inbound series shares; made on first use.
    static std::shared_ptr<ParkedListReads> shared(const QString& key);

    // The newest read, if it began at or after `notBefore` and after the generator reached
    // `atLeast`; otherwise one without rows, and the page reads for itself.
    Read reusable(int atLeast, Clock::time_point notBefore) const;
    // A read about to begin now, after a page saw the generator at `seen`.
    Read begin(int seen);
    // A finished read, kept when it began later than the one kept.
    void publish(const Read& read);

  private:
    mutable std::mutex mutex_;
    int highest_ = -1;  // the highest generator value a page has seen
    Read newest_;
};

}  // namespace park
