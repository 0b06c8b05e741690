// The table of camera reads on a real embedded database: added where it is missing (by the
// kiosk's keeper or by the upgrade step, as the schema makes it), done without where the account
// may not add it, pictures past their retention or the size cap removed along with their rows'
// references, and the open-stay question the office asks of an exit.

#include "park/camera_endpoint.h"
#include "park/camera_reads_table.h"
#include "tests/integration/db/scratch_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Every test gets a database of its own. The tests arrange rows and check results through
// `connection`, while the keeper and the endpoint under test reach the same database through
// connections the keeper opens itself, so a check sees committed work and not the state of a
// shared transaction.
class CameraReadsTableTest : public testing::Test {
  protected:
    void SetUp() override {
        scratch = dbtest::makeScratchDatabase(false);
        connection = scratch->open();
    }
    // The order matters: the endpoint holds a keeper that opens connections to the scratch
    // database and logs into this fixture, so it goes first, and the database goes last, once the
    // fixture's own connection is closed.
    void TearDown() override {
        endpoint.reset();
        connection.reset();
        scratch.reset();
    }
    // The catalogue keeps a quoted name in its own case, so the name is compared in lower case
    // here; a table created without quotes would be listed in upper case and not be found.
    bool has_table() {
        return !connection
                    ->query(R"(select 1 as n from rdb$relations where rdb$relation_name = 'camera_reads')")
                    .empty();
    }
    // The columns of every table but the reads', as another program sees them.
    QStringList other_columns() {
        QStringList out;
        // Catalogue names are padded to a fixed width, so without trim the blanks would land in
        // the middle of the joined name. Sorting makes two lists comparable with a plain ==.
        for (const db::Row& r :
             connection
                 ->query(R"(select trim(rdb$relation_name) || '.' || trim(rdb$field_name) as c )"
                         R"(from rdb$relation_fields where rdb$system_flag = 0 )"
                         R"(and rdb$relation_name <> 'camera_reads' order by 1)")
                 .rows)
            out << r.toText("c");
        return out;
    }
    // The reads' table as the database describes it: columns in order with type, width,
    // nullability and default, and its indexes.
    QStringList described() {
        QStringList out;
        for (
            const db::Row& r :
            connection
                ->query(
                    R"(select trim(rf.rdb$field_name) || ' ' || f.rdb$field_type || ' ' || )"
                    R"(coalesce(f.rdb$character_length, 0) || ' ' || coalesce(rf.rdb$null_flag, 0) || )"
                    R"(' ' || coalesce(rf.rdb$identity_type, -1) || ' ' || )"
                    R"(coalesce(cast(rf.rdb$default_source as varchar(100)), '') as c )"
                    R"(from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source )"
                    R"(where rf.rdb$relation_name = 'camera_reads' order by rf.rdb$field_position)")
                .rows)
            out << r.toText("c");
        // Index names starting with RDB$ are generated by the engine and may differ between two
        // creations of the same table, so they are left out. An index over two columns gives two
        // entries, one per column.
        for (const db::Row& r :
             connection
                 ->query(R"(select trim(i.rdb$index_name) || ' ' || trim(s.rdb$field_name) as c )"
                         R"(from rdb$indices i join rdb$index_segments s on )"
                         R"(s.rdb$index_name = i.rdb$index_name where i.rdb$relation_name = )"
                         R"('camera_reads' and i.rdb$index_name not starting 'RDB$' order by 1)")
                 .rows)
            out << r.toText("c");
        return out;
    }
    // Naming another user gives a keeper that works with that account's rights. The parameters are
    // captured by value because the keeper opens its connections after this function has returned;
    // the log callback uses the fixture itself, which must therefore outlive the keeper.
    std::shared_ptr<park::CameraReadKeeper> keeper(const QString& user = "SYSDBA") {
        db::ConnectParams params = scratch->params();
        params.user = user;
        return std::make_shared<park::CameraReadKeeper>([params] { return db::Connection::open(params); },
                                                        [this](const QString& l) { logged << l; });
    }
    // The read's row id stays at its default, so keeping this read adds a row. A test that wants a
    // repeat of the same car sets read_id to the id it got back.
    static park::GateRead car(const QString& plate) {
        park::GateRead c;
        c.camera = "gate1-in";
        c.direction = "in";
        c.plate = plate;
        c.confidence = 0.9;
        c.arrived = park::CameraGates::Clock::now();
        return c;
    }
    park::CameraSettings settings(int days, int megabytes) {
        park::CameraSettings s;
        // The name, gate and secret given here are the ones the tests use in request targets, in
        // gates.next and in the authorization header; change them together.
        s.cameras.push_back({"gate1-in", "in", "1", "s3cret"});
        s.picture_days = days;
        s.picture_megabytes = megabytes;
        return s;
    }
    // A picture file of `bytes` in the day folder of `day`, last written at `modified`.
    QString picture(const QDate& day, const QString& name, qint64 bytes, const QDateTime& modified) {
        const QString folder = pictures.filePath(day.toString("yyyy-MM-dd"));
        QDir().mkpath(folder);
        QFile f(folder + "/" + name);
        // An ASSERT would not compile here: it returns without a value, and this function returns
        // a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        // Qt sets a file's time only while the file is open, so this has to happen before f goes
        // out of scope.
        f.setFileTime(modified, QFileDevice::FileModificationTime);
        return QFileInfo(f).absoluteFilePath();
    }
    // Adds the row through the production code and hands back its id, so that picture_of can look
    // at the same row after pruning.
    std::int64_t row_with_picture(const QDateTime& at, const QString& file) {
        park::camera_reads::NewRead r;
        r.at = at;
        r.camera = "gate1-in";
        r.plate = "ABE1234";
        r.picture = file;
        return park::camera_reads::add(*connection, r);
    }
    // A null reference reads as empty text, so comparing with "" covers both. at(0) throws if the
    // row is gone, so the same check also shows that pruning kept the read itself.
    QString picture_of(std::int64_t id) {
        return connection->query(R"(select "picture" from "camera_reads" where "id" = ?)", {id})
            .rows.at(0)
            .toText("picture");
    }

    std::unique_ptr<dbtest::ScratchDatabase> scratch;
    std::unique_ptr<db::Connection> connection;
    std::shared_ptr<park::CameraEndpoint> endpoint;
    QTemporaryDir pictures;
    // What the keeper reported. Tests count these lines, so a message repeated for each read would
    // be noticed.
    QStringList logged;
};

// The table the schema made is dropped first, which leaves a database like one from before camera
// reads. The first keep must then create the table and store the read in one call.
TEST_F(CameraReadsTableTest, TheKeeperAddsTheTableToADatabaseWithoutItAndChangesNothingElse) {
    connection->execute(R"(drop table "camera_reads")");
    const QStringList before = other_columns();
    auto kept = keeper();
    const std::int64_t id = kept->keep("1", car("ABE1234"), QString());
    // Zero is the answer for a read that was not kept, so the rest of the test would mean nothing
    // with it.
    ASSERT_NE(id, 0);
    ASSERT_TRUE(has_table());
    EXPECT_EQ(other_columns(), before);
    // A repeat of the car updates its row.
    park::GateRead again = car("ABE1284");
    // Carrying the id of the first read makes this one an update: the same id comes back, there is
    // still one row, its plate is the corrected one and its count of reads goes from 1 to 2.
    again.read_id = id;
    again.confidence = 0.97;
    EXPECT_EQ(kept->keep("1", again, QString()), id);
    const db::Result rows = connection->query(R"(select * from "camera_reads")");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows.front().toText("plate_read"), "ABE1284");
    EXPECT_EQ(rows.rows.front().toInt("reads"), 2);
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

// The table is missing and the account has no right to create it. Losing the record must not cost
// the driver the gate: both posts are answered with 200 and both cars are queued.
TEST_F(CameraReadsTableTest, AnAccountThatMayNotAddTheTableKeepsNoReadsSaysSoOnceAndReadsStillReachTheGate) {
    connection->execute(R"(drop table "camera_reads")");
    park::CameraGates gates;
    endpoint = std::make_shared<park::CameraEndpoint>(settings(7, 200), pictures.filePath("p"), gates,
                                                      nullptr, keeper("CLERK"));
    for (const char* plate : {"ABE1234", "ZXA9876"}) {
        web::PostRequest r;
        r.target = "/$/camera/gate1-in";
        r.headers = {{"authorization", "Token s3cret"}, {"content-type", "application/json"}};
        r.body = std::string(R"({"data":{"results":[{"plate":")") + plate + R"(","score":0.9}]}})";
        EXPECT_EQ(endpoint->handle(r).status, 200);
    }
    EXPECT_FALSE(has_table());
    // Two reads were posted and one line was logged, so the keeper reports the failure the first
    // time and stays quiet on the next.
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.front().contains("camera reads are not kept")) << logged.front().toStdString();
    // The second argument is the last car the caller has seen: 0 asks for the first one, and
    // passing first->car below asks for the one after it.
    const auto first = gates.next("1", 0);
    ASSERT_TRUE(first);
    // A car without a row carries 0, the same value keep gives for a read it could not store.
    EXPECT_EQ(first->read_id, 0);
    EXPECT_TRUE(gates.next("1", first->car)) << "both cars reached the gate";
}

// Reads refused for their secret, camera or shape keep nothing; a body with no plate neither.
struct RefusedCase {
    // Becomes part of the test's name, where GoogleTest accepts letters and digits but no spaces.
    const char* name;
    // The token is the bare secret; the test puts the scheme word in front of it.
    std::string target, token, body;
    int status;
};

class ReadsThatKeepNothing : public CameraReadsTableTest, public testing::WithParamInterface<RefusedCase> {};

// The keeper has its usual account and the schema's table is in place, so an empty table here
// comes from the endpoint's decision and not from a missing right. The gate is checked too: a
// refused read must not announce a car.
TEST_P(ReadsThatKeepNothing, LeaveTheTableEmpty) {
    const RefusedCase& c = GetParam();
    park::CameraGates gates;
    endpoint = std::make_shared<park::CameraEndpoint>(settings(7, 200), pictures.filePath("p"), gates,
                                                      nullptr, keeper());
    web::PostRequest r;
    r.target = c.target;
    r.headers = {{"authorization", "Token " + c.token}, {"content-type", "application/json"}};
    r.body = c.body;
    EXPECT_EQ(endpoint->handle(r).status, c.status);
    EXPECT_EQ(connection->query(R"(select count(*) as n from "camera_reads")").rows.at(0).toInt("n"), 0);
    EXPECT_FALSE(gates.next("1", 0));
}

// A body that would be accepted, so the first two cases fail by their token or target alone. Its
// first 30 characters end just after the quote that opens the plate's value, which leaves JSON
// that cannot be parsed.
const std::string kGoodRead = R"({"data":{"results":[{"plate":"ABE1234","score":0.9}]}})";

// The last case is answered with 200 because the post is in order and merely reports no plate;
// there is nothing to keep or to announce.
INSTANTIATE_TEST_SUITE_P(
    Reads, ReadsThatKeepNothing,
    testing::Values(RefusedCase{"WrongSecret", "/$/camera/gate1-in", "wrong", kGoodRead, 401},
                    RefusedCase{"UnknownCamera", "/$/camera/gate9", "s3cret", kGoodRead, 404},
                    RefusedCase{"BrokenJson", "/$/camera/gate1-in", "s3cret", kGoodRead.substr(0, 30), 400},
                    RefusedCase{"NoPlate", "/$/camera/gate1-in", "s3cret", R"({"data":{"results":[]}})",
                                200}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST_F(CameraReadsTableTest, TheUpgradeStepAddsTheTableAsTheSchemaMakesItAndMayRunAgain) {
    // Taken from the table the schema made, before it is dropped, as the pattern the upgrade has
    // to reproduce.
    const QStringList made = described();
    // Two empty descriptions would compare equal at the end, so a query that finds nothing must
    // stop the test here.
    ASSERT_GE(made.size(), 12) << made.join('\n').toStdString();
    connection->execute(R"(drop table "camera_reads")");
    const QStringList before = other_columns();
    connection.reset();  // the embedded engine lets one process at a time open the file
    // The first run finds no table and adds it; the second finds it there and must still succeed
    // and leave it as it is.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        QString output;
        ASSERT_EQ(dbtest::runScript("upgrade-db.sh", {scratch->file}, &output), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("camera_reads.sql done")) << output.toStdString();
    }
    connection = scratch->open();
    EXPECT_EQ(described(), made);
    EXPECT_EQ(other_columns(), before);
}

// Seven days of retention count today as the first: the folder of six days ago is the last one
// kept and that of seven days ago goes. The files are 100 bytes each, so the size cap plays no
// part.
TEST_F(CameraReadsTableTest, PicturesPastTheirRetentionGoAndTheirReadsLoseTheirReference) {
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    const QString old = picture(today.addDays(-7), "old.jpg", 100, now.addDays(-7));
    const QString lastKept = picture(today.addDays(-6), "kept.jpg", 100, now.addDays(-6));
    const std::int64_t oldRow = row_with_picture(now.addDays(-7), old);
    const std::int64_t keptRow = row_with_picture(now.addDays(-6), lastKept);
    park::CameraGates gates;
    // The endpoint's picture folder is the very folder in which picture() makes its day folders;
    // otherwise there would be nothing to prune.
    endpoint =
        std::make_shared<park::CameraEndpoint>(settings(7, 200), pictures.path(), gates, nullptr, keeper());
    endpoint->prune_pictures();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(old).path())) << "its day's folder goes with it";
    EXPECT_TRUE(QFileInfo::exists(lastKept));
    // The read stays in the table with an empty reference, so nothing points to a file that is
    // gone.
    EXPECT_EQ(picture_of(oldRow), "");
    EXPECT_EQ(picture_of(keptRow), lastKept);
}

TEST_F(CameraReadsTableTest, PicturesPastTheSizeCapGoOldestFirstAndTheirReadsLoseTheirReference) {
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    // In numbers, 3 x 409,600 is 1,228,800 bytes against a cap of 1,048,576, and 2 x 409,600 is
    // 819,200. Removing one file is enough, and pruning must stop there.
    const qint64 bytes = 400 * 1024;  // three of them are more than a megabyte, two are not
    const QString first = picture(today.addDays(-1), "first.jpg", bytes, now.addSecs(-7200));
    const QString second = picture(today, "second.jpg", bytes, now.addSecs(-3600));
    const QString third = picture(today, "third.jpg", bytes, now.addSecs(-60));
    const std::int64_t firstRow = row_with_picture(now.addSecs(-7200), first);
    const std::int64_t secondRow = row_with_picture(now.addSecs(-3600), second);
    park::CameraGates gates;
    // With seven days of retention none of these files is too old, so what goes is due to the cap
    // of one megabyte.
    endpoint =
        std::make_shared<park::CameraEndpoint>(settings(7, 1), pictures.path(), gates, nullptr, keeper());
    endpoint->prune_pictures();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(third));
    EXPECT_EQ(picture_of(firstRow), "");
    EXPECT_EQ(picture_of(secondRow), second);
}

// Whether an exit's plate had an open stay when it was read.
struct StayCase {
    const char* name;
    int entered_minutes_before;  // the entry, minutes before the read (negative: after it)
    int closed_minutes_before;   // the closing sale, minutes before the read; 0: still open
    const char* plate;           // the plate asked about
    // The answer expected for the moment of the read.
    bool open;
};

class OpenStayAtARead : public CameraReadsTableTest, public testing::WithParamInterface<StayCase> {};

TEST_P(OpenStayAtARead, IsFoundFromTheDocuments) {
    const StayCase& c = GetParam();
    // Noon keeps the entry, the read and the closing on one date whatever the time of the run: the
    // cases reach from 10:30 to 12:05.
    const QDateTime read = QDateTime(QDate::currentDate(), QTime(12, 0));
    const auto add = [&](int aa, int type, const QDateTime& at, const db::Value& related) {
        connection->execute(
            R"(insert into "pvlhseis" ("Aa", "Parastatiko", "Hmeromhnia", "Pinakida", "Sxetiko") )"
            R"(values (?, ?, ?, 'ΑΒΕ1234', ?))",
            {int64_t(aa), int64_t(type), at, related});
    };
    // The closing document is written in every case, even when the stay is still open; then
    // nothing refers to it. Its mere presence must not count as a closing.
    add(2, 95, read.addSecs(-60 * c.closed_minutes_before), db::Value{});
    // The entry refers to document 2 when the stay was closed. With 90 and 30 the entry is at
    // 10:30 and the closing at 11:30, so at noon the stay is over. With 30 and -2 the closing is
    // at 12:02, so at noon it was still open.
    add(1, 94, read.addSecs(-60 * c.entered_minutes_before),
        c.closed_minutes_before == 0 ? db::Value{} : db::Value{int64_t(2)});
    EXPECT_EQ(park::camera_reads::had_open_stay(*connection, QString::fromUtf8(c.plate), 94, read), c.open);
}

// The second case matters when the question is asked late: the exit's own sale may already have
// closed the stay, and the answer must still be the one that held at the read.
INSTANTIATE_TEST_SUITE_P(Stays, OpenStayAtARead,
                         testing::Values(StayCase{"InAndStillOpen", 30, 0, "ΑΒΕ1234", true},
                                         StayCase{"InAndClosedByTheExitItself", 30, -2, "ΑΒΕ1234", true},
                                         StayCase{"ClosedBeforeTheRead", 90, 30, "ΑΒΕ1234", false},
                                         StayCase{"EnteredOnlyAfterTheRead", -5, 0, "ΑΒΕ1234", false},
                                         StayCase{"AnotherPlate", 30, 0, "ΑΒΕ1235", false}),
                         [](const testing::TestParamInfo<StayCase>& p) { return std::string(p.param.name); });

}  // namespace
