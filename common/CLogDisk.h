#pragma once
// Daily log file of the parking program. Every instance appends its lines to the shared file under
// a file lock, so concurrent sessions and processes keep each other's lines.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

enum TFileNameFormat {
    ffDateTimeFormat,
    ffAppNameFormat,
    ffDateFormat,
    ffAppNameDateFormat,
    ffAppTitleFormat
};
enum TFileSavePath { spLogDirectory, spAppDirectory };

class TLogDisk;
using TOnAddStringEvent = std::function<void(const QString& AStr)>;
using TNotifyEvent = std::function<void(TLogDisk* Sender)>;

// The file name a log gets for the given format at the given moment (no folder).
QString log_file_name(TFileNameFormat format, int instance, const QString& programFile,
                      const QString& appTitle, const QDateTime& now);
// The folder for spLogDirectory: $APPDATA (else the XDG data folder) + "Kelvo systems/Logs/...".
QString log_directory(const QString& appTitle);

class TLogDisk {
  public:
    // Empty arguments stand for QCoreApplication's program file and application name.
    explicit TLogDisk(const QString& programFile = QString(), const QString& appTitle = QString());
    ~TLogDisk();
    TLogDisk(const TLogDisk&) = delete;
    TLogDisk& operator=(const TLogDisk&) = delete;

    TFileNameFormat FileNameFormat() const { return fileNameFormat_; }
    void setFileNameFormat(TFileNameFormat format);
    TFileSavePath FileSavePath() const { return fileSavePath_; }
    void setFileSavePath(TFileSavePath path);
    QString LogFileName() const { return logFileName_; }
    QString LogPath() const { return logPath_; }
    // Lines this instance has added, in order.
    const QStringList& Lines() const { return lines_; }

    bool LogWithTime = true;
    bool ContinuousWrite = false;
    bool IgnoreHeader = false;
    bool Active = false;
    int MaxLogFiles = 0;
    int instance = 0;
    TOnAddStringEvent OnAddStringEvent;
    TNotifyEvent OnSaveEvent;

    // Works out the file name and opens the log; call once the properties are set.
    void Loaded();
    void Log(const QString& AStr);
    // Appends the lines not yet in the file. Returns false when the file could not be written;
    // those lines are then tried again at the next save.
    bool SaveToDisk();

  private:
    void removeOldFiles();

    QString programFile_;
    QString appTitle_;
    TFileNameFormat fileNameFormat_ = ffDateTimeFormat;
    TFileSavePath fileSavePath_ = spLogDirectory;
    QString logFileName_;
    QString logPath_;
    QStringList lines_;
    qsizetype saved_ = 0;        // lines_[0, saved_) are in the file
    bool truncateNext_ = false;  // the next save starts the file afresh
};
