#pragma once
// Tcaller, ringwatch's main window: the watched line's last caller, the tray icon and the
// serial caller-ID box, wired to this copy's sections of tapi.ini.

#include "calls/code_page.h"
#include "calls/serial_records.h"
#include "calls/tray_icon.h"
#include "platform/line/line_device.h"

#include <QAction>
#include <QMap>
#include <QMenu>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TallLogs;
class Tabout;

// The caller window: shows who calls on the watched line, keeps itself in the tray, and applies
// this copy's sections of tapi.ini ("device" + alias, "comdevice" + alias). Calls come from the
// line device, or from a caller-ID box on a serial port when `port` of "comdevice" + alias is set.
class Tcaller : public QWidget {
    Q_OBJECT
  public:
    // arguments: the command line without the program (alias, then "#" for a quiet start);
    // program_folder ends with a separator and holds tapi.ini and the call logs.
    Tcaller(const QStringList& arguments, const QString& program_folder, line::LineDevice* line,
            QWidget* parent = nullptr);
    ~Tcaller() override;

    // The about box and the log viewer are created after this window; they join here.
    void set_companions(Tabout* about, TallLogs* logs);

    QString tapi_ini() const { return folder_ + QStringLiteral("tapi.ini"); }
    QString alias() const { return alias_; }
    bool quiet_start() const { return quiet_; }
    // What keeps calls from arriving now (a port that would not open or went away), one line per
    // source; also the window's hint. Empty when all is well.
    QStringList troubles() const { return troubles_.values(); }

    // Handlers, public so that the entry and the tests reach them as the window's events do.
    void FormCreate();
    void FormActivate();
    void changedevice();
    void ComboBoxDeviceChange(int index);
    void BitBtn1Click();
    void CoolTrayIcon1Click();
    void Timer1Timer();
    void Timer3Timer();
    void reset_timer_tick();
    void Openminimized1Click();
    void Poponring1Click();
    void Logs1Click();
    void About1Click();
    void Exit1Click();
    void com_callRxChar();
    void showcall(const QString& text, bool blink);

    QLabel* Label1;
    QLineEdit* caller_box;
    QToolButton* BitBtn1;
    QLabel* Label2;
    QLineEdit* counter;
    QLabel* LabelDevice;
    QComboBox* ComboBoxDevice;
    calls::TrayIcon* CoolTrayIcon1;
    QMenu* PopupMenu1;
    QAction* Openminimized1;
    QAction* Poponring1;
    QAction* Logs1;
    QAction* About1;
    QAction* Exit1;
    QTimer Timer1;
    QTimer Timer3;
    QTimer reset_timer;
    QSerialPort com_call;

  signals:
    // The window has closed for good: the program ends.
    void closed();
    // An activation has run (to its end or to the error that stopped it).
    void activated();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QString ini(const QString& section, const QString& key, const QString& fallback) const;
    void store(const QString& section, const QString& key, const QString& value) const;
    void activate_steps();
    void open_com(int n);
    void tuck_away();
    // text empty: the source is fine again.
    void report(const QString& source, const QString& text);
    void on_caller_party();
    void on_connected_party();
    void set_on_top(bool on_top);
    void after_companion_closed();

    QStringList arguments_;
    QString folder_;
    QString alias_;
    bool quiet_ = false;
    bool first_show_done_ = false;
    line::LineDevice* line_;
    calls::SerialRecords records_;
    // The box's bytes are 8-bit text, one character each.
    calls::CodePage code_page_;
    QMap<QString, QString> troubles_;
    int com_number_ = 0;
    Tabout* about_ = nullptr;
    TallLogs* logs_ = nullptr;
};
