/*
 * Keeps the newest-first list of logged calls and mirrors it to a file per day. writelog() takes
 * the lock, rereads the file, puts the new line on top and replaces the file; clear() writes an
 * empty one under the same lock. Folder, alias and code page should be set before the first read
 * or write.
 */
#include "calls/call_log.h"

#include <QFile>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <optional>
#include <stdexcept>

namespace calls {

namespace {

// Long enough for any other copy to finish a save; a lock left by a dead copy is taken over at once.
constexpr int lock_wait_ms = 10000;

// Finds the first character that is not a letter, quote or space: "d.M.yy" gives '.', "HH:mm:ss"
// gives ':'.
QChar separator_of(const QString& format, QChar fallback) {
    for (QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace()) return c;
    return fallback;
}

// No value means the file could not be opened, an empty list that it holds no text; writelog()
// depends on the difference to avoid overwriting a file it could not read.
std::optional<QStringList> read_lines(const QString& path, const CodePage& page) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = page.decode(file.readAll());
    if (text.isEmpty()) return QStringList{};
    // CR LF is tried first so that it counts as one break, not two.
    static const QRegularExpression line_break(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(line_break);
    // The break after the last line ends it; it does not start another.
    if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) lines.removeLast();
    return lines;
}

// QSaveFile replaces the target only on commit(), so a failed or short write leaves the old file
// intact.
bool save_lines(const QString& path, const QStringList& lines, const CodePage& page) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes;
    for (const QString& line : lines) bytes += page.encode(line) + "\r\n";
    return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

CallLog::CallLog(QObject* parent) : QObject(parent) {}

QString CallLog::day_file(const QDate& day) const {
    return folder_ + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("tapi.log");
}

QString CallLog::time_text(const QDateTime& at) {
    const QLocale locale = QLocale::system();
    const QChar date_sep = separator_of(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
    const QChar time_sep = separator_of(locale.timeFormat(QLocale::LongFormat), QLatin1Char(':'));
    // The quotes make the separators literal text: with '/' and ':' the result looks like
    // "05/03/2024 14:07:09".
    return at.toString(QStringLiteral("dd'%1'MM'%1'yyyy HH'%2'mm'%2'ss").arg(date_sep, time_sep));
}

void CallLog::writelog(const QString& number, const QString& name) {
    const QDateTime at = now();
    const QString line = time_text(at) + u';' + alias_ + u';' + number + u';' + name;
    // Gives front() a row to compare with when nothing has been loaded yet.
    if (rows_.isEmpty()) rows_ << QString();
    if (line == rows_.front()) return;

    const QString path = day_file(at.date());
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lock_wait_ms)) return;
    if (QFile::exists(path)) {
        const auto lines = read_lines(path, code_page_);
        if (!lines) return;
        rows_ = *lines;
    }
    rows_.prepend(line);
    // Views are told before the save, so they show the call even if writing fails.
    emit rows_changed();
    save_lines(path, rows_, code_page_);
}

void CallLog::load_today() {
    const QString path = day_file(now().date());
    if (!QFile::exists(path)) return;
    if (const auto lines = read_lines(path, code_page_)) {
        rows_ = *lines;
        emit rows_changed();
    }
}

void CallLog::clear() {
    // The rows are emptied before the lock is taken, so they stay empty even when this throws.
    rows_.clear();
    emit rows_changed();
    const QString path = day_file(now().date());
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lock_wait_ms))
        throw std::runtime_error(QStringLiteral("Cannot write to %1: it is in use").arg(path).toStdString());
    if (!save_lines(path, rows_, code_page_))
        throw std::runtime_error(QStringLiteral("Cannot write to %1").arg(path).toStdString());
}

}  // namespace calls
