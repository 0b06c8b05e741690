#pragma once
// The host window: flashes up at start, starts the web server, then hides behind its tray icon.
// Without a display it is never shown; its log lines go to standard output instead.

#include "common/captions.h"
#include "host/JustOnce.h"
#include "host/https_setup.h"
#include "host/program_backups.h"
#include "platform/web/server.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace host {

class Tsplashform : public QWidget, public CaptionTarget {
    Q_OBJECT
  public:
    Tsplashform(const QString& programFile, bool hasDisplay);
    ~Tsplashform() override;

    // True when another copy with the same instance key runs: this one must end at once.
    bool second_instance() const { return secondInstance_; }
    bool server_running() const { return IWStandAloneServer1 != nullptr; }
    QString start_page() const;

    void FormActivate();
    void Timer1Timer();
    void N2Click();
    void N1Click();

    std::vector<Component> captionComponents() override;

    QLabel* Image1 = nullptr;
    QPlainTextEdit* memoLog = nullptr;
    std::unique_ptr<web::Server> IWStandAloneServer1;
    QMenu* PopupMenu = nullptr;
    QAction* N2 = nullptr;
    QAction* N1 = nullptr;
    QTimer* Timer1 = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    void memo(const QString& line);
    void open_start_page();

    QString programFile_;
    bool hasDisplay_;
    bool secondInstance_ = false;
    bool startPageOpened_ = false;
    int port_ = 0;
    bool secure_start_page_ = false;  // plain HTTP is refused: the local start page uses https
    std::unique_ptr<JustOnce> JustOnce_;
    std::unique_ptr<ProgramBackups> backups_;
};

}  // namespace host
