// A full disk under the database while documents are written: the write that does not fit is
// refused with a message for the attendant, nothing of it stays, and once there is space again
// the next document takes the next number.

#include "park/document_writer.h"
#include "tests/integration/db/scratch_database.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace docs = park::documents;

namespace {

// A small file system of its own (tmpfs), gone with the test.
struct SmallDisk {
    QTemporaryDir dir;
    bool mounted = false;
    explicit SmallDisk(int megabytes) {
        mounted =
            dir.isValid() && std::system(QStringLiteral("mount -t tmpfs -o size=%1m tmpfs '%2' 2>/dev/null")
                                             .arg(megabytes)
                                             .arg(dir.path())
                                             .toUtf8()
                                             .constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted) std::system(("umount '" + dir.path() + "'").toUtf8().constData());
    }
};

int64_t count(db::Connection& c) {
    return c.query(R"(select count(*) as n from "pvlhseis")").rows.at(0).toInt("n");
}

TEST(DiskFull, RefusedWriteLeavesNothingAndNumberingGoesOnOnceThereIsSpace) {
    SmallDisk disk(8);
    if (!disk.mounted) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString file = disk.dir.filePath("park.fdb");
    QString said;
    ASSERT_EQ(0, dbtest::runCreateDb({file}, &said)) << said.toStdString();
    db::ConnectParams params;
    params.file = file;
    auto conn = db::Connection::open(params);

    // The rest of the disk taken but for a few pages.
    QFile filler(disk.dir.filePath("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const qint64 left = QStorageInfo(disk.dir.path()).bytesAvailable() - 48 * 1024;
    ASSERT_EQ(left, filler.write(QByteArray(left, 'x')));
    filler.close();

    docs::EntryDocument entry;
    entry.type = 94;
    entry.customer = 1;
    entry.item = docs::Item{1, "PARK-IN", "Είσοδος στάθμευσης", 24, 1, "Ώρες"};
    int last = 0;
    int64_t rows = 0;
    QString refused;
    for (int i = 0; i < 20000 && refused.isEmpty(); ++i) {
        entry.plate = QStringLiteral("FUL%1").arg(i, 4, 10, QChar('0'));
        try {
            last = docs::write_entry(*conn, entry)->number;
            rows = count(*conn);
        } catch (const docs::DiskTrouble& e) {
            refused = QString::fromUtf8(e.what());
        }
    }
    ASSERT_FALSE(refused.isEmpty()) << "the disk never filled";
    EXPECT_TRUE(refused.startsWith("Το παραστατικό ΔΕΝ καταχωρήθηκε")) << refused.toStdString();
    EXPECT_EQ(rows, count(*conn));  // nothing of the refused document
    EXPECT_EQ(last + 1,
              conn->query(R"(select "Ariumos" from "eidhpar" where "Aa" = 94)").rows.at(0).toInt("Ariumos"));

    // Space again: the same car goes in with the next number.
    ASSERT_TRUE(QFile::remove(filler.fileName()));
    const auto written = docs::write_entry(*conn, entry);
    ASSERT_TRUE(written);
    EXPECT_EQ(last + 1, written->number);
    EXPECT_EQ(rows + 1, count(*conn));
}

}  // namespace
