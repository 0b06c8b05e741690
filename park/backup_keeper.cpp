/*
 * Backs the database up on a background thread and accepts a backup only once a restored copy
 * agrees with the live books. loop() wakes for a request or a look at the clock and hands due work
 * to run_now(), which reads the settings afresh, calls make_backup() and publishes the result in
 * state_. mutex_ guards state_, requested_by_ and stopping_ and is not held while a backup runs or
 * a log line is written. Index statistics are refreshed on the same loop, since they too depend on
 * how far the books have grown.
 */
#include "park/backup_keeper.h"

#include "common/ini_utf8.h"
#include "common/paths.h"
#include "park/session_settings.h"
#include "park/statements.h"
#include "platform/db/backup_service.h"
#include "platform/db/index_statistics.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace park::backups {

namespace {

// Only the last suffix is dropped, so park.v2.fdb gives park.v2. The fallback keeps a file name
// without a base from producing backups that start with a bare dash.
QString stamp_name(const db::ConnectParams& params) {
    const QString name = QFileInfo(params.file).completeBaseName();
    return name.isEmpty() ? QStringLiteral("database") : name;
}

// The backups of one database in a folder, oldest first (their names sort by date and time).
QStringList backups_of(const QDir& folder, const QString& name) {
    // The glob alone is too wide: for a database park, park-*.fbk also matches the backups of one
    // named park-old. The anchored pattern drops those, so pruning one database cannot remove
    // another's backups.
    const QRegularExpression stamped(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(name) + QStringLiteral(R"(-\d{4}-\d\d-\d\d_\d{6}\.fbk)")));
    return folder.entryList({name + QStringLiteral("-*.fbk")}, QDir::Files, QDir::Name).filter(stamped);
}

// Guards program_keeper only; a keeper's own state has its own mutex.
std::mutex program_mutex;
std::shared_ptr<BackupKeeper> program_keeper;

// Also bounds how late an idle keeper notices that a scheduled time has passed.
constexpr std::chrono::seconds kLookAtTheClock{20};

}  // namespace

BackupSettings read_backup_settings(const QString& settings_file, const QString& base_folder) {
    BackupSettings s;
    const QString section = QStringLiteral("Backup");
    s.folder =
        ini_utf8::ini_lookup(settings_file, section, QStringLiteral("folder")).value_or(QString()).trimmed();
    if (s.folder.isEmpty()) s.folder = base_folder + QStringLiteral("backups");
    const QString times = ini_utf8::ini_lookup(settings_file, section, QStringLiteral("times"))
                              .value_or(QStringLiteral("03:30"));
    // Entries that are no valid time are dropped without a word: "12:15,25:00,3:30" leaves 12:15
    // and 3:30.
    for (const QString& t : times.split(u',', Qt::SkipEmptyParts)) {
        const QTime at = QTime::fromString(t.trimmed(), QStringLiteral("H:mm"));
        if (at.isValid()) s.times.push_back(at);
    }
    // next_after() returns the first time that fits, so it relies on this order.
    std::sort(s.times.begin(), s.times.end());
    bool ok = false;
    const int keep = ini_utf8::ini_lookup(settings_file, section, QStringLiteral("keep"))
                         .value_or(QStringLiteral("14"))
                         .toInt(&ok);
    // Text that is no number leaves the struct's default. Zero or less becomes 1, because pruning
    // with 0 would remove the backup just made.
    if (ok) s.keep = std::max(1, keep);
    return s;
}

// Errors derived from std::exception do not leave this function: they come back as an unproven
// outcome with the reason in failure. The database is read before and after the backup because it
// may change meanwhile, and the backup's figures must fall between the two readings.
BackupOutcome make_backup(const db::ConnectParams& params, const QString& folder, int keep,
                          const QDateTime& now) {
    BackupOutcome outcome;
    QElapsedTimer clock;
    clock.start();
    const QDir dir(folder);
    const QString name = stamp_name(params);
    const QString file = dir.filePath(name + u'-' + now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                                      QStringLiteral(".fbk"));
    // The suffix keeps an unproven file out of backups_of(), so it neither counts towards keep nor
    // pushes out a proven backup.
    const QString part = file + QStringLiteral(".part");
    try {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot make the folder " + folder.toStdString());
        // A backup cut short by the program's end leaves its partial file: it goes now.
        for (const QString& left : dir.entryList({name + QStringLiteral("-*.fbk.part")}, QDir::Files))
            QFile::remove(dir.filePath(left));
        auto live = db::Connection::open(params);
        const BookFacts before = read_book_facts(*live);
        db::backupDatabase(params, part);
        const BookFacts after = read_book_facts(*live);

        // The proof: the backup restored into a scratch file, its books read and compared.
        QTemporaryDir scratch;
        if (!scratch.isValid()) throw std::runtime_error("cannot make a scratch folder for the proof");
        const QString copy = scratch.filePath(QStringLiteral("proof.fdb"));
        db::restoreDatabase(params.library, part, copy);
        // The inner block closes the connection to the restored copy before the scratch folder,
        // and the file in it, is deleted.
        NewestDocument before_newest_in_backup;
        {
            db::ConnectParams restored;
            restored.library = params.library;
            restored.file = copy;
            auto proof = db::Connection::open(restored);
            outcome.facts = read_book_facts(*proof);
            before_newest_in_backup = read_document(*proof, before.newest.id);
        }
        // The check runs both ways: the newest document from before is looked up in the copy, and
        // the copy's newest in the live database. The second look-up is by key because the live
        // books may have newer documents by now.
        const NewestDocument backups_newest_live = read_document(*live, outcome.facts.newest.id);
        outcome.failure =
            disproof(before, outcome.facts, after, before_newest_in_backup, backups_newest_live);
        if (!outcome.failure.isEmpty())
            throw std::runtime_error("it does not prove: " + outcome.failure.toStdString());
        // QFile::rename does not overwrite, so an existing file of that name makes this backup
        // fail and stays as it was.
        if (!QFile::rename(part, file))
            throw std::runtime_error("cannot name the backup " + file.toStdString());
        outcome.proven = true;
        outcome.file = file;
        outcome.failure.clear();
        const QStringList kept = backups_of(dir, name);
        // Removes from the oldest end, and only after the new backup has its final name, so a
        // failed run costs no older one. With 16 files and keep 14, i is 0 and 1 and two files go.
        for (qsizetype i = 0; i + keep < kept.size(); ++i) QFile::remove(dir.filePath(kept[i]));
    } catch (const std::exception& e) {
        QFile::remove(part);
        outcome.proven = false;
        outcome.failure = QString::fromUtf8(e.what());
    }
    outcome.seconds = double(clock.elapsed()) / 1000.0;
    return outcome;
}

BackupKeeper::BackupKeeper(const QString& programFile, std::function<void(const QString&)> log)
    : program_file_(programFile), log_(std::move(log)) {}

// stopping_ is set under the mutex so that the loop cannot miss it between testing its condition
// and going to sleep. The joinable() test covers a keeper that was never started.
BackupKeeper::~BackupKeeper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// To be called once: assigning to a std::thread that is still joinable ends the program.
void BackupKeeper::start() {
    thread_ = std::thread([this] { loop(); });
}

bool BackupKeeper::request(const QString& who) {
    {
        std::lock_guard lock(mutex_);
        if (state_.running || !requested_by_.isEmpty()) return false;
        // An empty requested_by_ means that no request is waiting, so a nameless caller is
        // recorded as a dash.
        requested_by_ = who.isEmpty() ? QStringLiteral("-") : who;
    }
    wake_.notify_all();
    return true;
}

BackupState BackupKeeper::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// The first scheduled time strictly after t, or an invalid QDateTime when there are no times. With
// 03:30 and 12:15, 03:30 exactly gives 12:15, and 13:00 gives 03:30 the next day. Two days
// suffice, as any time tomorrow is later than t.
QDateTime BackupKeeper::next_after(const QDateTime& t, const BackupSettings& settings) const {
    for (int day = 0; day <= 1; ++day)
        for (const QTime& at : settings.times) {
            QDateTime candidate(t.date().addDays(day), at);
            if (candidate > t) return candidate;
        }
    return {};
}

db::ConnectParams BackupKeeper::database() const {
    SessionSettings installation;
    installation.program_file = program_file_;
    installation.find_folders();
    installation.choose_database(installation.settings_ini());
    return installation.connect_params;
}

// Both conditions must hold: at least 1000 documents more, and at least double. Figures from 300
// documents are outgrown at 1300, those from 5000 at 10000. The starting value of -1 counts as 0
// in the first condition, giving 1000.
bool statistics_outgrown(int64_t documents, int64_t at_figures) {
    constexpr int64_t kFewest = 1000;
    return documents >= std::max<int64_t>(at_figures, 0) + kFewest && documents >= 2 * at_figures;
}

void BackupKeeper::refresh_statistics() {
    work_out_statistics(false);
}

// One attachment looks at the counter and works the figures out. Only when they were due is a
// failure logged: a database away at a mere look is the backup's to report.
void BackupKeeper::work_out_statistics(bool only_when_outgrown) {
    QElapsedTimer clock;
    clock.start();
    bool due = !only_when_outgrown;
    try {
        auto connection = db::Connection::open(database());
        const int64_t documents =
            connection->query(statements::generator_current()).rows.at(0).toInt("fname");
        due = due || statistics_outgrown(documents, documents_at_statistics_);
        if (!due) return;
        // Noted before the refresh, so if that fails, the loop does not try again at each look but
        // waits for further growth or a forced refresh.
        documents_at_statistics_ = documents;
        const int indexes = db::refreshIndexStatistics(*connection);
        log_(QStringLiteral("Index statistics: %1 indexes worked out again in %2 ms")
                 .arg(indexes)
                 .arg(clock.elapsed()));
    } catch (const std::exception& e) {
        // The pages work as before, only with the plans the old figures give.
        if (due)
            log_(QStringLiteral("Index statistics: not worked out again: ") + QString::fromUtf8(e.what()));
    }
}

// An error while the installation is being read passes to the caller, before running is set;
// loop() catches it for its own calls.
BackupOutcome BackupKeeper::run_now(const QString& why) {
    SessionSettings installation;
    installation.program_file = program_file_;
    installation.find_folders();
    const SessionSettings::SettingsIni settings = installation.settings_ini();
    const BackupSettings backup = read_backup_settings(settings.file, installation.cur);
    installation.choose_database(settings);
    {
        std::lock_guard lock(mutex_);
        state_.running = true;
    }
    log_(QStringLiteral("Backup: %1 of %2 into %3").arg(why, installation.db_location, backup.folder));
    BackupOutcome outcome = make_backup(installation.connect_params, backup.folder, backup.keep);
    {
        std::lock_guard lock(mutex_);
        state_.running = false;
        state_.failing = !outcome.proven;
        // Each branch leaves the other's fields alone: after a failure last_proven still tells of
        // the last good backup, and after a success the old failure text remains, so readers must
        // go by failing.
        if (outcome.proven) {
            state_.last_proven = QDateTime::currentDateTime();
            state_.last_file = outcome.file;
        } else {
            state_.failed_at = QDateTime::currentDateTime();
            state_.failure = outcome.failure;
        }
        failing_ = state_.failing;
    }
    // The log writes to disk: outside the lock that the office's view reads under.
    if (outcome.proven) {
        log_(QStringLiteral("Backup: proven %1 in %2 s: %3 documents, newest %4")
                 .arg(outcome.file)
                 .arg(outcome.seconds, 0, 'f', 1)
                 .arg(outcome.facts.documents)
                 .arg(outcome.facts.newest.id));
        refresh_statistics();
    } else {
        log_(QStringLiteral("Backup: FAILED after %1 s: %2")
                 .arg(outcome.seconds, 0, 'f', 1)
                 .arg(outcome.failure));
        std::fprintf(stderr, "ornis_park: the backup failed: %s\n", qPrintable(outcome.failure));
    }
    return outcome;
}

void BackupKeeper::loop() {
    refresh_statistics();
    // Starting from the present means that a time missed while the program was not running is not
    // made up for.
    QDateTime looked = QDateTime::currentDateTime();
    for (;;) {
        QString why;
        {
            std::unique_lock lock(mutex_);
            // A timeout leaves why empty, and the pass goes on to the schedule.
            wake_.wait_for(lock, kLookAtTheClock, [this] { return stopping_ || !requested_by_.isEmpty(); });
            if (stopping_) return;
            if (!requested_by_.isEmpty()) why = QStringLiteral("asked by ") + requested_by_;
        }
        const QDateTime now = QDateTime::currentDateTime();
        try {
            const QString base = base_folder(program_file_);
            const BackupSettings settings = read_backup_settings(base + QStringLiteral("settings.ini"), base);
            // Looks for a scheduled time after the last look and up to now. With looks at 03:29:50
            // and 03:30:10, the second finds 03:30. Several times passed in one interval give one
            // backup, and a request takes the place of a time due in the same pass.
            const QDateTime due = next_after(looked, settings);
            if (why.isEmpty() && due.isValid() && due <= now) why = QStringLiteral("scheduled");
            // Moved on before the backup runs, so a failed one is not repeated at the next look,
            // while a time that passes during a long backup is still found afterwards.
            looked = now;
            {
                std::lock_guard lock(mutex_);
                state_.next = next_after(now, settings);
            }
            if (!why.isEmpty()) run_now(why);
            work_out_statistics(true);
        } catch (const std::exception& e) {
            {
                // Reached by errors outside make_backup(), such as unreadable settings; running is
                // cleared in case the error came after it was set.
                std::lock_guard lock(mutex_);
                state_.running = false;
                state_.failing = true;
                state_.failed_at = now;
                state_.failure = QString::fromUtf8(e.what());
                failing_ = true;
            }
            log_(QStringLiteral("Backup: FAILED: ") + QString::fromUtf8(e.what()));
        }
        std::lock_guard lock(mutex_);
        requested_by_.clear();
    }
}

// The caller shares ownership, so the keeper stays alive for it even if set_program() replaces it
// meanwhile.
std::shared_ptr<BackupKeeper> BackupKeeper::program() {
    std::lock_guard lock(program_mutex);
    return program_keeper;
}

void BackupKeeper::set_program(std::shared_ptr<BackupKeeper> keeper) {
    std::lock_guard lock(program_mutex);
    program_keeper = std::move(keeper);
}

}  // namespace park::backups
