#include "host/program_backups.h"

#include "common/CLogDisk.h"
#include "park/backup_keeper.h"
#include "park/session_settings.h"

namespace host {

ProgramBackups::ProgramBackups(const QString& programFile)
    // The keeper's lines go to the daily log even where the pages' Logs setting is off: a failed
    // backup must be on record.
    : log_(park::open_daily_log(programFile, true)) {
    keeper_ = std::make_shared<park::backups::BackupKeeper>(programFile,
                                                            [this](const QString& line) { log_->Log(line); });
    park::backups::BackupKeeper::set_program(keeper_);
    keeper_->start();
}

ProgramBackups::~ProgramBackups() {
    park::backups::BackupKeeper::set_program(nullptr);
    keeper_.reset();
}

}  // namespace host
