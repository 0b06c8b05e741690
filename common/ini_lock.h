#pragma once
// Serialises the read-modify-write of one settings file: a mutex for the threads of this process and
// a lock file beside the settings file for other processes.

#include <QLockFile>
#include <QString>

#include <memory>
#include <mutex>

class IniFileLock {
  public:
    explicit IniFileLock(const QString& file);

  private:
    std::unique_lock<std::mutex> threads_;
    std::unique_ptr<QLockFile> processes_;
};
