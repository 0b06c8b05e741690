#pragma once
// The day's call log file that every copy of ringwatch on the machine shares.

#include "calls/code_page.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

namespace calls {

// The day's call log: one file per calendar day in the program folder ("yyyymmdd" + "tapi.log"),
// newest line first, every line ended by CR LF, in an 8-bit code page (Windows-1253 unless set).
// rows() is the program's only image of it: every write reloads the day's file (other copies of
// the program write it too), puts the new line on top and saves the whole list. The reload, insert and save
// happen under a lock file, so copies logging at the same moment do not lose each other's lines.
class CallLog : public QObject {
    Q_OBJECT
  public:
    explicit CallLog(QObject* parent = nullptr);

    void set_folder(const QString& folder) { folder_ = folder; }  // with its trailing separator
    void set_alias(const QString& alias) { alias_ = alias; }
    void set_code_page(const CodePage& page) { code_page_ = page; }
    void set_clock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    QString day_file(const QDate& day) const;
    const QStringList& rows() const { return rows_; }

    // "dd/mm/yyyy hh:nn:ss" with the system's date and time separators.
    static QString time_text(const QDateTime& at);

    // Logs a call. A line equal to the newest row (the same call reported twice within one second)
    // is not logged again. File errors leave the file as it was and are not reported.
    void writelog(const QString& number, const QString& name);
    // Replaces the rows with today's file when that file exists.
    void load_today();
    // Empties the rows and today's file; throws std::runtime_error when the file cannot be written.
    void clear();

  signals:
    void rows_changed();

  private:
    QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

    QString folder_;
    QString alias_;
    std::function<QDateTime()> clock_;
    QStringList rows_;
    CodePage code_page_;
};

}  // namespace calls
