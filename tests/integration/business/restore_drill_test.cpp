// The restore drill: cars checked in through the kiosk while a backup runs, the backup put into a
// new installation by scripts/restore.sh, and the kiosk working on the restored books.

#include "business_fixture.h"
#include "park/backup_keeper.h"
#include "tests/integration/db/scratch_database.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace business_test {
namespace {

// Type 94 documents of a database: key -> number.
std::map<int64_t, int64_t> entries(db::Connection& c) {
    std::map<int64_t, int64_t> out;
    for (const db::Row& r :
         c.query(R"(select "Aa", "Ariumospar" from "pvlhseis" where "Parastatiko" = 94)").rows)
        out[r.toInt("Aa")] = r.toInt("Ariumospar");
    return out;
}

TEST_F(BusinessTest, RestoredBackupOpensInTheKioskAndNumberingGoesOn) {
    start();
    for (int i = 0; i < 3; ++i) enter(QStringLiteral("KMN%1").arg(i, 4, 10, QChar('0')));
    const auto before = entries(other());

    // The kiosk goes on checking cars in for as long as the backup runs.
    QTemporaryDir backups;
    std::atomic<bool> done{false};
    park::backups::BackupOutcome outcome;
    db::ConnectParams params;
    params.file = database;
    std::thread backup([&] {
        outcome = park::backups::make_backup(params, backups.path(), 14);
        done = true;
    });
    int during = 0;
    while (!done) enter(QStringLiteral("KMN%1").arg(100 + during++, 4, 10, QChar('0')));
    backup.join();
    ASSERT_TRUE(outcome.proven) << outcome.failure.toStdString();
    EXPECT_GT(during, 0);
    const auto written = entries(other());
    EXPECT_EQ(before.size() + std::size_t(during), written.size());

    // A new installation: the program's folder with the same park.ini, and the restored books.
    QTemporaryDir fresh;
    const QString base = fresh.path() + "/";
    ASSERT_TRUE(QDir().mkpath(base + "ornis_park"));
    ASSERT_TRUE(QFile::copy(root + "ornis_park/park.ini", base + "ornis_park/park.ini"));
    QString said;
    ASSERT_EQ(0, dbtest::runScript("restore.sh", {"--base", base, "--no-service", outcome.file}, &said))
        << said.toStdString();
    db::ConnectParams restored_params;
    restored_params.file = base + "dbs/main.fdb";
    auto restored = db::Connection::open(restored_params);
    const auto held = entries(*restored);

    // Every entry written before the backup began is there, and only entries of the kiosk.
    for (const auto& [id, number] : before) EXPECT_EQ(number, held.count(id) ? held.at(id) : -1) << id;
    for (const auto& [id, number] : held) EXPECT_EQ(number, written.count(id) ? written.at(id) : -1) << id;

    // The restored kiosk checks the next car in with the next number: no gap, no repeat.
    park::Tmainpark kiosk(base + "ornis_park/ornis_park");
    session_test::send_to(kiosk, "kataxvrhsh", "click", {{"pinakida", "KMN9999"}});
    ASSERT_TRUE(kiosk.control("messagedlg_").visible());
    session_test::send_to(kiosk, "IWButton2", "click", {{"park_position", ""}});
    const auto after = entries(*restored);
    ASSERT_EQ(held.size() + 1, after.size());
    std::set<int64_t> numbers;
    for (const auto& [id, number] : after) numbers.insert(number);
    EXPECT_EQ(after.size(), numbers.size());                                     // no repeat
    EXPECT_EQ(int64_t(after.size()), *numbers.rbegin() - *numbers.begin() + 1);  // no gap
    EXPECT_EQ(*numbers.rbegin(), after.rbegin()->second);  // the new car has the next number
    std::cout << "drill: " << before.size() << " entries before the backup, " << during
              << " checked in while it ran (" << outcome.seconds << " s with its proof), " << held.size()
              << " in the backup\n";
}

}  // namespace
}  // namespace business_test
