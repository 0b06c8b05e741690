#pragma once
// The program's backups of its database: on the schedule of settings.ini's [Backup] section and
// when the office asks, each one proven by restoring it into a scratch file and comparing the
// books. One keeper runs per program; the pages read its state to warn when a backup failed.

#include "park/backup_proof.h"
#include "platform/db/database.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace park::backups {

// settings.ini, section Backup. Read without writing: an installation that sets nothing gets the
// nightly backup and a settings file as it was.
//   folder  where backups go (a USB disk or a network share); default: the base folder's backups/
//   times   when, as hh:mm separated by commas; default 03:30; empty: only when the office asks
//   keep    how many backups are kept, the oldest removed past it; default 14
struct BackupSettings {
    QString folder;
    std::vector<QTime> times;
    int keep = 14;
};
BackupSettings read_backup_settings(const QString& settings_file, const QString& base_folder);

// One backup made and proven: the outcome and what the log says of it.
struct BackupOutcome {
    bool proven = false;
    QString file;     // the kept backup; empty when it failed
    QString failure;  // why it failed or did not prove, for the log
    double seconds = 0;
    BookFacts facts;  // of the backup's restored copy
};

// Backs the database up into `folder` as <database name>-yyyy-MM-dd_HHmmss.fbk (a partial file is
// named .part until proven; one that fails or does not prove is removed), proves it, and removes
// the oldest backups of the database past `keep`.
BackupOutcome make_backup(const db::ConnectParams& params, const QString& folder, int keep,
                          const QDateTime& now = QDateTime::currentDateTime());

// What the pages show.
struct BackupState {
    bool running = false;
    bool failing = false;  // the last backup failed or did not prove; cleared by a proven one
    QDateTime last_proven;
    QString last_file;
    QDateTime failed_at;
    QString failure;
    QDateTime next;  // the next scheduled backup; invalid when none is scheduled
};

// Whether figures worked out at `at_figures` documents no longer describe books of `documents`: a
// young database's figures (a few demo rows) lead the engine to read whole tables once they have
// grown, so they are worked out again each time the books double, from a thousand documents on.
bool statistics_outgrown(int64_t documents, int64_t at_figures);

class BackupKeeper {
  public:
    // Reads the installation from programFile as every page does; `log` gets each line for the
    // daily log (from the keeper's thread).
    BackupKeeper(const QString& programFile, std::function<void(const QString&)> log);
    ~BackupKeeper();  // waits for a backup under way
    BackupKeeper(const BackupKeeper&) = delete;
    BackupKeeper& operator=(const BackupKeeper&) = delete;

    void start();
    // A backup now; false when one is under way already.
    bool request(const QString& who);
    BackupState state() const;
    // Whether the last backup failed: what every page's tick asks, without the keeper's lock.
    bool failing() const { return failing_.load(std::memory_order_relaxed); }
    // Runs one backup on the calling thread, as the schedule would.
    BackupOutcome run_now(const QString& why);
    // Has the database work out its index statistics again (at the keeper's start, after each
    // proven backup and when the books have outgrown the last figures), so look-ups stay on their
    // indexes as the books grow; logs what came of it.
    void refresh_statistics();

    // The program's keeper, for the pages; none in a program that makes no backups.
    static std::shared_ptr<BackupKeeper> program();
    static void set_program(std::shared_ptr<BackupKeeper> keeper);

  private:
    void loop();
    void work_out_statistics(bool only_when_outgrown);
    db::ConnectParams database() const;
    QDateTime next_after(const QDateTime& t, const BackupSettings& settings) const;

    QString program_file_;
    std::function<void(const QString&)> log_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    QString requested_by_;
    BackupState state_;
    std::atomic<bool> failing_{false};      // state_.failing, for the ticks
    int64_t documents_at_statistics_ = -1;  // the document counter when the figures were worked out
    std::thread thread_;
};

}  // namespace park::backups
