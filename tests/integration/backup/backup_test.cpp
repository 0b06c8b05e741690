// Backups made while documents are written, each proven by its restored copy; a backup that
// cannot be made or does not prove is reported and leaves nothing behind.

#include "park/backup_keeper.h"
#include "park/document_writer.h"
#include "platform/db/backup_service.h"
#include "tests/integration/backup/backup_drill.h"
#include "tests/integration/db/scratch_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace backups = park::backups;

namespace {

class Backups : public ::testing::Test {
  protected:
    void SetUp() override {
        demo = dbtest::makeScratchDatabase(true);
        ASSERT_TRUE(folder.isValid());
    }
    QStringList kept() const {
        return QDir(folder.path()).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
    }
    std::unique_ptr<dbtest::ScratchDatabase> demo;
    QTemporaryDir folder;
};

// Pages write entries the whole time the backup runs: every write succeeds, the backup proves
// against the database before and after it, and its restored copy holds a state whose
// numbering has no gap: the entry numbers it holds are exactly 1..n of those written.
TEST_F(Backups, BackupWhileDocumentsAreWrittenProvesAndHoldsOneMoment) {
    const backup_drill::Run run = backup_drill::backup_while_writing(demo->params(), folder.path(), "BK");
    ASSERT_TRUE(run.outcome.proven) << run.outcome.failure.toStdString();
    EXPECT_EQ(0, run.failed);
    EXPECT_GT(run.written, run.written_during - 1);
    EXPECT_EQ(QStringList{QFileInfo(run.outcome.file).fileName()}, kept());

    // Restored again, as a site would: the entries it holds are numbered without gap or repeat.
    QTemporaryDir again;
    backup_drill::expect_numbered_without_gap(*backup_drill::restore_copy(run.outcome.file, again), "BK");
}

// Past the kept count the oldest backups of the database go; other files of the folder stay.
TEST_F(Backups, OldestBackupsGoPastTheKeptCount) {
    QFile other(QDir(folder.path()).filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QDateTime first(QDate(2026, 3, 1), QTime(3, 30));
    for (int day = 0; day < 3; ++day) {
        const auto outcome = backups::make_backup(demo->params(), folder.path(), 2, first.addDays(day));
        ASSERT_TRUE(outcome.proven) << outcome.failure.toStdString();
    }
    const QString name = QFileInfo(demo->file).completeBaseName();
    EXPECT_EQ((QStringList{"notes.txt", name + "-2026-03-02_033000.fbk", name + "-2026-03-03_033000.fbk"}),
              kept());
}

struct FailureCase {
    const char* name;
    std::function<void(db::ConnectParams&, QString& folder)> spoil;
};

class BackupFailures : public Backups, public ::testing::WithParamInterface<FailureCase> {};

// A backup that cannot be made says why, and leaves no file that could pass for a backup.
TEST_P(BackupFailures, FailedBackupIsReportedAndLeavesNothing) {
    db::ConnectParams params = demo->params();
    QString where = folder.path();
    GetParam().spoil(params, where);
    const auto outcome = backups::make_backup(params, where, 14);
    EXPECT_FALSE(outcome.proven);
    EXPECT_TRUE(outcome.file.isEmpty());
    EXPECT_FALSE(outcome.failure.isEmpty());
    EXPECT_TRUE(kept().filter(".fbk").isEmpty()) << kept().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupFailures,
                         ::testing::Values(FailureCase{"FolderIsAFile",
                                                       [](db::ConnectParams&, QString& where) {
                                                           QFile f(QDir(where).filePath("taken"));
                                                           f.open(QIODevice::WriteOnly);
                                                           f.close();
                                                           where = f.fileName() + "/inside";
                                                       }},
                                           FailureCase{"NotADatabase",
                                                       [](db::ConnectParams& params, QString&) {
                                                           QFile f(params.file + ".txt");
                                                           f.open(QIODevice::WriteOnly);
                                                           f.write(QByteArray(8192, 'x'));
                                                           f.close();
                                                           params.file = f.fileName();
                                                       }},
                                           FailureCase{"DatabaseMissing",
                                                       [](db::ConnectParams& params, QString&) {
                                                           params.file += ".gone";
                                                       }}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct ProofCase {
    const char* name;
    std::function<void(backups::BookFacts& backup, backups::NewestDocument& before_newest_in_backup,
                       backups::NewestDocument& backups_newest_live)>
        spoil;
    bool proves;
};

class Proofs : public ::testing::TestWithParam<ProofCase> {};

// Facts of a database before (5 documents, counter 3 of type 94) and after (7, counter 5): a
// backup read between them proves; one that lost or invented anything does not.
TEST_P(Proofs, BackupMustLieBetweenTheDatabaseBeforeAndAfter) {
    backups::BookFacts before, after;
    before.counters = {{94, 3}, {95, 1}};
    before.documents = 5;
    before.newest = {5, 94, "ΕΙΣ", 2, "ABC1234", QDateTime(QDate(2026, 3, 1), QTime(10, 0)), 0};
    after = before;
    after.counters[94] = 5;
    after.documents = 7;
    after.newest = {7, 94, "ΕΙΣ", 4, "ABC1236", QDateTime(QDate(2026, 3, 1), QTime(10, 2)), 0};
    backups::BookFacts backup = before;
    backup.counters[94] = 4;
    backup.documents = 6;
    backup.newest = {6, 94, "ΕΙΣ", 3, "ABC1235", QDateTime(QDate(2026, 3, 1), QTime(10, 1)), 0};
    backups::NewestDocument before_newest_in_backup = before.newest;
    backups::NewestDocument backups_newest_live = backup.newest;
    GetParam().spoil(backup, before_newest_in_backup, backups_newest_live);
    const QString why =
        backups::disproof(before, backup, after, before_newest_in_backup, backups_newest_live);
    EXPECT_EQ(GetParam().proves, why.isEmpty()) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Proofs,
    ::testing::Values(ProofCase{"Between", [](auto&, auto&, auto&) {}, true},
                      ProofCase{"CounterBehind", [](auto& b, auto&, auto&) { b.counters[94] = 2; }, false},
                      ProofCase{"CounterAhead", [](auto& b, auto&, auto&) { b.counters[94] = 6; }, false},
                      ProofCase{"TypeMissing", [](auto& b, auto&, auto&) { b.counters.erase(95); }, false},
                      ProofCase{"DocumentsLost", [](auto& b, auto&, auto&) { b.documents = 4; }, false},
                      ProofCase{"DocumentsInvented", [](auto& b, auto&, auto&) { b.documents = 8; }, false},
                      ProofCase{"OlderNewestChanged", [](auto&, auto& n, auto&) { n.plate = "XYZ9999"; },
                                false},
                      ProofCase{"OlderNewestMissing", [](auto&, auto& n, auto&) { n = {}; }, false},
                      ProofCase{"NewestNotInDatabase", [](auto&, auto&, auto& l) { l = {}; }, false},
                      ProofCase{"NewestTotalDiffers", [](auto&, auto&, auto& l) { l.total = 12.4; }, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The figures are worked out again each time the books double, never for a few documents more,
// and at once when none were worked out (the start's attempt failed).
TEST(StatisticsOutgrown, FiguresAreWorkedOutAgainWhenTheBooksHaveDoubled) {
    struct Case {
        int64_t documents, at_figures;
        bool outgrown;
    };
    for (const Case c :
         {Case{60, 50, false}, Case{1049, 50, false}, Case{1050, 50, true}, Case{1999, 1000, false},
          Case{2000, 1000, true}, Case{150000, 100000, false}, Case{200000, 100000, true},
          Case{999, -1, false}, Case{1000, -1, true}, Case{40, 50, false}})
        EXPECT_EQ(c.outgrown, backups::statistics_outgrown(c.documents, c.at_figures))
            << c.documents << " documents, figures at " << c.at_figures;
}

}  // namespace
