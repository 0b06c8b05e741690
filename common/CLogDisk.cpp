#include "common/CLogDisk.h"

#include "common/kelvotools.h"
#include "common/log_append.h"
#include "common/paths.h"
#include "common/sysinfo_internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Replaces the part of name from its last "." on, or appends when it has none.
QString replace_extension(const QString& name, const QString& extension) {
    // Only the last "." counts: "my.app.exe" with ".log" becomes "my.app.log".
    const qsizetype dot = name.lastIndexOf(QChar('.'));
    return (dot >= 0 ? name.left(dot) : name) + extension;
}

QString with_slash(const QString& part) {
    return part.endsWith(QChar('/')) ? part : part + QChar('/');
}

QString trim_controls(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start).unicode() <= 32) ++start;
    while (end > start && text.at(end - 1).unicode() <= 32) --end;
    return text.mid(start, end - start);
}

QString default_program_file() {
    // Qt knows the program's path only once an application object exists; before that the /proc
    // link serves where there is one, and otherwise the result is empty.
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
#ifndef _WIN32
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!self.isEmpty()) return self;
#endif
    return QString();
}

const QString kRule(65, QChar('-'));

}  // namespace

QString log_file_name(TFileNameFormat format, int instance, const QString& programFile,
                      const QString& appTitle, const QDateTime& now) {
    // The instance number sits right before the extension: instance 2 turns "calls.exe" into
    // "calls2.log", while 0 adds nothing.
    const QString suffix = instance > 0 ? QString::number(instance) : QString();
    const QString date = now.toString(QStringLiteral("yyyy_MM_dd"));
    const QString program = QFileInfo(programFile).fileName();
    const QString ext = suffix + QStringLiteral(".log");
    switch (format) {
        case ffDateTimeFormat:
            return now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss")) + ext;
        case ffAppNameFormat:
            return replace_extension(program, ext);
        case ffDateFormat:
            return date + ext;
        case ffAppNameDateFormat:
            return date + QChar('_') + replace_extension(program, ext);
        case ffAppTitleFormat: {
            // "My App-1" ends as the date plus "_MyApp1_.log". A "." in the title counts as the
            // start of an extension, so the text after the last one is lost, the added "_"
            // included.
            QString name = date + QChar('_') + replace_extension(appTitle + QChar('_'), ext);
            // A "/" left in the title would make the name point into a subfolder.
            name.replace(QChar('/'), QChar('_'));
            name.remove(QStringLiteral("Ornis")).remove(QChar(' ')).remove(QChar('-'));
            return name;
        }
    }
    return date + ext;
}

QString log_directory(const QString& appTitle) {
    QString title = appTitle;
    title.replace(QChar('/'), QChar('_')).remove(QChar('-'));
    QString root;
    if (qEnvironmentVariableIsSet("APPDATA"))
        root = qEnvironmentVariable("APPDATA");
    else if (!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
        root = qEnvironmentVariable("XDG_DATA_HOME");
    else
        root = QDir::homePath() + QStringLiteral("/.local/share");
    QString rest;
    // Fields 2 to 5 of the title run together into one folder name, below the folder named by
    // field 1.
    for (int n = 2; n <= 5; ++n) rest += field_of(title, n, QChar(' '));
    return with_slash(root) + with_slash(QStringLiteral("Kelvo systems")) +
           with_slash(QStringLiteral("Logs")) + with_slash(field_of(title, 1, QChar(' '))) + with_slash(rest);
}

TLogDisk::TLogDisk(const QString& programFile, const QString& appTitle)
    : programFile_(programFile.isEmpty() ? default_program_file() : programFile),
      appTitle_(appTitle.isEmpty() ? QCoreApplication::applicationName() : appTitle) {}

TLogDisk::~TLogDisk() {
    // The rule goes in before the save so that it reaches the file; the cleanup comes last so that
    // this run's file counts towards the limit.
    if (!IgnoreHeader) lines_.append(kRule);
    SaveToDisk();
    if (MaxLogFiles > 0) removeOldFiles();
}

void TLogDisk::setFileNameFormat(TFileNameFormat format) {
    fileNameFormat_ = format;
    if (format == ffAppNameFormat) MaxLogFiles = 0;
}

void TLogDisk::setFileSavePath(TFileSavePath path) {
    fileSavePath_ = path;
    // removeOldFiles selects by "*.log" alone, so in the program's folder it would also take logs
    // that are not this object's. The limit is cleared only here and now: a MaxLogFiles set
    // afterwards turns the cleanup on again.
    if (path == spAppDirectory) MaxLogFiles = 0;
}

void TLogDisk::Loaded() {
    const QString name =
        log_file_name(fileNameFormat_, instance, programFile_, appTitle_, QDateTime::currentDateTime());
    const QString folder =
        fileSavePath_ == spLogDirectory ? log_directory(appTitle_) : program_folder(programFile_);
    // Joined without a separator, so the folder must already end in "/".
    logFileName_ = folder + name;

    // Day-named files are shared by every session of the day: new lines go after what is there.
    // The other names belong to this run, which starts its file afresh.
    const bool shared = fileNameFormat_ == ffDateFormat || fileNameFormat_ == ffAppNameDateFormat ||
                        fileNameFormat_ == ffAppTitleFormat;
    // A day's file that already exists gets no second header, and truncateNext_ stays false so its
    // content is kept.
    if (shared && QFileInfo::exists(logFileName_)) return;
    truncateNext_ = !shared;
    if (!IgnoreHeader) {
        const QString user = account_name_raw();
        lines_ << QStringLiteral("Application:") + QFileInfo(programFile_).fileName()
               << QStringLiteral("Path:") + program_folder(programFile_)
               << QStringLiteral("UserName:") + (user.isNull() ? QString() : user)
               << QStringLiteral("ComputerName:") + computer_name() << kRule;
    }
    // If Active is still false, the header waits in lines_ and goes out with the first save that
    // succeeds.
    SaveToDisk();
}

void TLogDisk::Log(const QString& AStr) {
    if (!Active) return;
    QString text = AStr;
    // Keeps one call to one line in the file: "a\nb" is logged as "a b".
    text.replace(QChar('\n'), QChar(' ')).replace(QChar('\r'), QChar(' '));
    text = trim_controls(text);
    // The callback gets the cleaned text before the time is put in front.
    if (OnAddStringEvent) OnAddStringEvent(text);
    if (LogWithTime)
        text = format_date_time(QDateTime::currentDateTime(), QStringLiteral("hh:mm:ss:zzz")) + QChar('|') +
               text;
    lines_.append(text);
    if (ContinuousWrite) SaveToDisk();
}

bool TLogDisk::SaveToDisk() {
    if (!Active || logFileName_.isEmpty()) return false;
    const QString folder = QFileInfo(logFileName_).path();
    QDir().mkpath(folder);
    logPath_ = with_slash(folder);
    // With 5 lines held and saved_ at 3, the lines at 3 and 4 are written. A failure changes
    // neither saved_ nor truncateNext_, so the next save repeats the same step, a pending
    // truncation included.
    if (!append_log_lines(logFileName_, lines_.mid(saved_), truncateNext_)) return false;
    saved_ = lines_.size();
    truncateNext_ = false;
    if (OnSaveEvent) OnSaveEvent(this);
    return true;
}

void TLogDisk::removeOldFiles() {
    if (logFileName_.isEmpty()) return;
    QDir dir(QFileInfo(logFileName_).path());
    QStringList files;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files))
        files << info.absoluteFilePath();
    // Names that begin with the zero-padded date sort oldest first, so the front of the list is
    // what goes.
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Seven files and a limit of 5 remove indexes 0 and 1; with 5 or fewer the bound is not
    // positive and none is removed.
    for (qsizetype i = 0; i < files.size() - MaxLogFiles; ++i) QFile::remove(files.at(i));
}
