#pragma once
// TallLogs, ringwatch's call log viewer.

#include "calls/call_log.h"

#include <QDialog>

class QListWidget;
class QToolButton;

// The log viewer: the day's calls, newest first, and a button that clears them. It holds the
// program's call log for the whole run and shows its rows as they change.
class TallLogs : public QDialog {
    Q_OBJECT
  public:
    explicit TallLogs(QWidget* parent = nullptr);

    calls::CallLog& log() { return log_; }

    void BitBtn1Click();

    QListWidget* ListBox1;
    QToolButton* BitBtn1;

  private:
    void show_rows();

    calls::CallLog log_;
};
