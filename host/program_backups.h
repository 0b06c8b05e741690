#pragma once
// ornis_park's backups: the keeper made and started with the web server, its lines in the daily
// log, and the pages able to find it while the program runs.

#include <QString>

#include <memory>

class TLogDisk;

namespace park::backups {
class BackupKeeper;
}

namespace host {

class ProgramBackups {
  public:
    explicit ProgramBackups(const QString& programFile);
    ~ProgramBackups();  // the pages no longer find it; waits for a backup under way
    ProgramBackups(const ProgramBackups&) = delete;
    ProgramBackups& operator=(const ProgramBackups&) = delete;

  private:
    std::unique_ptr<TLogDisk> log_;
    std::shared_ptr<park::backups::BackupKeeper> keeper_;
};

}  // namespace host
