/*
 * Runs a backup against a database that threads are still writing to, then checks the numbering of
 * what was restored. The writers store documents built by entry() until the backup call returns,
 * and atomics carry their counts back to the calling thread. The restored copy is judged by its
 * own rows and counter, so writes the backup did not catch do not matter.
 */
#include "tests/integration/backup/backup_drill.h"

#include "platform/db/backup_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace backup_drill {

namespace docs = park::documents;

docs::EntryDocument entry(const QString& plate) {
    static const docs::Item kEntryItem{1, "PARK-IN", "Είσοδος στάθμευσης", 24, 1, "Ώρες"};
    docs::EntryDocument d;
    // expect_numbered_without_gap queries this same type, so change both together.
    d.type = 94;
    d.customer = 1;
    d.plate = plate;
    d.item = kEntryItem;
    return d;
}

Run backup_while_writing(const db::ConnectParams& params, const QString& folder, const QString& prefix) {
    std::atomic<bool> stop{false};
    std::atomic<int> written{0}, failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&, w] {
            auto conn = db::Connection::open(params);
            for (int i = 0; !stop; ++i) {
                try {
                    // Writer 2 at i = 7 with prefix BK gives plate BK20007, so writers never share
                    // a plate.
                    if (docs::write_entry(
                            *conn, entry(prefix + QStringLiteral("%1%2").arg(w).arg(i, 4, 10, QChar('0')))))
                        ++written;
                } catch (const std::exception&) {
                    // An exception leaving a thread function would end the whole process.
                    ++failed;
                }
            }
        });
    while (written < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Run run;
    run.outcome = park::backups::make_backup(params, folder, 14);
    run.written_during = written;
    stop = true;
    // The final counts are settled only once every writer has joined.
    for (auto& t : writers) t.join();
    run.written = written;
    run.failed = failed;
    return run;
}

// QTemporaryDir deletes its files when destroyed, so folder must outlive the returned connection.
std::unique_ptr<db::Connection> restore_copy(const QString& backup, const QTemporaryDir& folder) {
    const QString copy = folder.filePath(QStringLiteral("restored.fdb"));
    db::restoreDatabase(QString(), backup, copy);
    db::ConnectParams restored;
    restored.file = copy;
    return db::Connection::open(restored);
}

void expect_numbered_without_gap(db::Connection& restored, const QString& prefix) {
    const db::Result numbers = restored.query(
        R"(select "Ariumospar" as n from "pvlhseis" where "Parastatiko" = 94 and "Pinakida" like ?)",
        {prefix + '%'});
    const int64_t counter =
        restored.query(R"(select "Ariumos" from "eidhpar" where "Aa" = 94)").rows.at(0).toInt("Ariumos");
    std::set<int64_t> seen;
    for (const db::Row& r : numbers.rows) seen.insert(r.toInt("n"));
    EXPECT_EQ(numbers.rows.size(), seen.size());
    // Stops here on an empty set, where rbegin() could not be dereferenced.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(counter - 1, *seen.rbegin());
    // Numbers 7, 8, 9 with counter 10 pass: 10 - 1 = 9 and 3 = 9 - 7 + 1.
    EXPECT_EQ(int64_t(seen.size()), *seen.rbegin() - *seen.begin() + 1);
}

}  // namespace backup_drill
