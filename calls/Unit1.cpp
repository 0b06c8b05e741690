/*
 * Turns events from the line device and from a serial caller-ID box into one display and the call
 * log. The constructor builds the widgets, connects the signals and opens the first line device;
 * stored settings wait for the first show, when FormActivate reads this alias's sections and
 * chooses between box and line. Party signals and serial bytes then meet in showcall, with the log
 * written beside it. Troubles are gathered per source by report. The companions must be joined
 * before the first activation if the log is to get its folder, alias and code page then.
 */
#include "calls/Unit1.h"

#include "calls/Unit4.h"
#include "calls/error_box.h"
#include "calls/logs_.h"
#include "calls/machine_settings.h"
#include "common/ini_lines.h"
#include "common/kelvotools.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <stdexcept>

namespace {

const char* const caption = "Dialview?";
// The device cannot watch this media mode; a line that monitors anyway is no reason to complain.
constexpr quint32 invalid_media_mode = 0x8000002F;
// Tested as a bit in a party's flags; without it the number is neither shown nor logged.
constexpr quint32 number_present = 0x8;

// Keeps ASCII digits and drops everything else, so "+30 (210) 55" becomes "3021055". Text without
// digits gives an empty string.
QString digits_of(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

// activate_steps compares the stored text with "-1" exactly, so any other value, even "1", reads
// back as off.
QString flag_text(bool on) {
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

QIcon hide_icon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(3, 12, 13, 12);
    return QIcon(pixmap);
}

}  // namespace

Tcaller::Tcaller(const QStringList& arguments, const QString& program_folder, line::LineDevice* line,
                 QWidget* parent)
    : QWidget(parent), arguments_(arguments), folder_(program_folder), line_(line) {
    setObjectName(QStringLiteral("caller"));
    setWindowTitle(QString::fromLatin1(caption));
    // No border icons at all: no close, minimize or maximize box and no system menu.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setFixedSize(418, 75);
    QFont font;
    // Where the designed face is missing, a face of its width keeps the labels clear of the boxes.
    font.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    setFont(font);
    setWindowIcon(calls::TrayIcon::program_icon());

    Label1 = new QLabel(QStringLiteral("Caller ID"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(4, 12);
    Label1->adjustSize();

    caller_box = new QLineEdit(this);
    caller_box->setObjectName(QStringLiteral("caller_box"));
    caller_box->setGeometry(48, 4, 329, 28);
    caller_box->setReadOnly(true);
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(16);
    caller_box->setFont(bold);

    BitBtn1 = new QToolButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(380, 4, 29, 29);
    BitBtn1->setToolTip(QStringLiteral("Minimize"));
    BitBtn1->setIcon(hide_icon());
    connect(BitBtn1, &QToolButton::clicked, this, &Tcaller::BitBtn1Click);

    Label2 = new QLabel(QStringLiteral("Alias"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(20, 41);
    Label2->adjustSize();

    counter = new QLineEdit(this);
    counter->setObjectName(QStringLiteral("counter"));
    counter->setGeometry(48, 36, 57, 21);
    counter->setReadOnly(true);

    LabelDevice = new QLabel(QStringLiteral("Device"), this);
    LabelDevice->setObjectName(QStringLiteral("LabelDevice"));
    LabelDevice->move(112, 41);
    LabelDevice->adjustSize();

    ComboBoxDevice = new QComboBox(this);
    ComboBoxDevice->setObjectName(QStringLiteral("ComboBoxDevice"));
    ComboBoxDevice->setGeometry(149, 36, 260, 21);
    ComboBoxDevice->setEditable(false);
    ComboBoxDevice->setToolTip(QStringLiteral("Select TAPI device"));
    // Only the user's pick counts, not the program's own selection.
    connect(ComboBoxDevice, &QComboBox::activated, this, &Tcaller::ComboBoxDeviceChange);

    PopupMenu1 = new QMenu(this);
    Openminimized1 = PopupMenu1->addAction(QStringLiteral("Open minimized"));
    Openminimized1->setCheckable(true);
    Poponring1 = PopupMenu1->addAction(QStringLiteral("Pop on ring"));
    Poponring1->setCheckable(true);
    Logs1 = PopupMenu1->addAction(QStringLiteral("Logs"));
    About1 = PopupMenu1->addAction(QStringLiteral("About"));
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));
    connect(Openminimized1, &QAction::triggered, this, &Tcaller::Openminimized1Click);
    connect(Poponring1, &QAction::triggered, this, &Tcaller::Poponring1Click);
    connect(Logs1, &QAction::triggered, this, &Tcaller::Logs1Click);
    connect(About1, &QAction::triggered, this, &Tcaller::About1Click);
    connect(Exit1, &QAction::triggered, this, &Tcaller::Exit1Click);

    CoolTrayIcon1 = new calls::TrayIcon(this);
    CoolTrayIcon1->set_menu(PopupMenu1);
    connect(CoolTrayIcon1, &calls::TrayIcon::clicked, this, &Tcaller::CoolTrayIcon1Click);
    CoolTrayIcon1->show();

    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &Tcaller::Timer1Timer);
    Timer3.setInterval(3000);
    connect(&Timer3, &QTimer::timeout, this, &Tcaller::Timer3Timer);
    Timer3.start();
    connect(&reset_timer, &QTimer::timeout, this, &Tcaller::reset_timer_tick);
    connect(&com_call, &QSerialPort::readyRead, this, &Tcaller::com_callRxChar);
    // A box unplugged leaves a port that fails every read, again and again: let it go, so the
    // program waits quietly until the reset timer opens it again.
    connect(&com_call, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        const bool lost = error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
        // A failed open raises this signal too. The port is not open then, and open_com reports
        // that failure itself.
        if (!lost || !com_call.isOpen()) return;
        // Taken before the close, because closing the device resets its error string.
        const QString why = com_call.errorString();
        com_call.close();
        report(QStringLiteral("box"), QStringLiteral("The caller-ID box's port COM%1 (%2) was lost: %3")
                                          .arg(com_number_)
                                          .arg(com_call.portName(), why));
    });

    connect(line_, &line::LineDevice::offering, this, &Tcaller::on_caller_party);
    connect(line_, &line::LineDevice::callerIdReceived, this, &Tcaller::on_caller_party);
    connect(line_, &line::LineDevice::connectedIdReceived, this, &Tcaller::on_connected_party);
    connect(line_, &line::LineDevice::deviceLost, this,
            [this](const QString& reason) { report(QStringLiteral("line"), reason); });
    connect(line_, &line::LineDevice::deviceRestored, this,
            [this] { report(QStringLiteral("line"), QString()); });

    // Runs last because it fills ComboBoxDevice and may open the line, whose signals must already
    // be connected.
    FormCreate();
}

Tcaller::~Tcaller() = default;

// Until this runs both pointers are null, and the code that uses them checks for that. The window
// does not delete them.
void Tcaller::set_companions(Tabout* about, TallLogs* logs) {
    about_ = about;
    logs_ = logs;
}

// Reads one setting afresh from tapi.ini at every call, so a changed file is seen at the next
// read. store makes the same call with 0 in place of the 1.
QString Tcaller::ini(const QString& section, const QString& key, const QString& fallback) const {
    return ini_lines::ini_value(tapi_ini(), section, key, 1, fallback);
}

void Tcaller::store(const QString& section, const QString& key, const QString& value) const {
    ini_lines::ini_value(tapi_ini(), section, key, 0, value);
}

// Called from the constructor, when alias_ is still empty and no setting has been read. It
// therefore starts with device 0; activate_steps selects the stored device later. An empty device
// list leaves the line unopened.
void Tcaller::FormCreate() {
    line_->enable();
    ComboBoxDevice->clear();
    ComboBoxDevice->addItems(line_->deviceNames());
    line_->setDeviceId(0);
    if (ComboBoxDevice->count() > 0) {
        ComboBoxDevice->setCurrentIndex(0);
        changedevice();
    }
}

void Tcaller::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the window again from the tray must neither move it nor apply the settings a second
    // time.
    if (first_show_done_) return;
    first_show_done_ = true;
    // Centres by subtracting half the window's size: on a 1920 by 1040 area at the origin the
    // centre is (959, 519), the window's own is (208, 37), so it moves to (751, 482).
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Settings are applied when the window first becomes active, once it is on screen.
    QTimer::singleShot(0, this, &Tcaller::FormActivate);
}

// Activation runs when the window is first shown and again when the log viewer or the about box
// hands focus back; a message box closing never runs it, so a line that fails to open cannot bring
// its error box back in an endless round.
void Tcaller::FormActivate() {
    try {
        activate_steps();
    } catch (const std::exception& e) {
        calls::report_error(this, QString::fromLocal8Bit(e.what()));
    }
    // Sent after the catch, so whoever waits for an activation also hears of one that failed.
    emit activated();
}

// Applies the command line and this alias's settings. It can run many times, so its steps must
// bear repeating: open_com leaves an open port alone and report ignores unchanged text. The alias
// comes first because the section names and the log depend on it.
void Tcaller::activate_steps() {
    // A missing argument yields an empty string; the sections are then plain "comdevice" and
    // "device".
    alias_ = arguments_.value(0);
    counter->setText(alias_);
    quiet_ = arguments_.value(1) == QLatin1String("#");
    if (logs_) {
        logs_->log().set_folder(folder_);
        logs_->log().set_alias(alias_);
    }
    // Chosen before the port is opened, so that the first bytes from the box are decoded with the
    // right table. An unknown name still gives a usable page and is merely reported.
    code_page_ = calls::CodePage::named(calls::code_page_setting(tapi_ini()));
    report(QStringLiteral("codepage"),
           code_page_.valid()
               ? QString()
               : QStringLiteral("Unknown code page \"%1\"; Windows-1253 is used").arg(code_page_.name()));
    if (logs_) logs_->log().set_code_page(code_page_);
    const QString com_section = QStringLiteral("comdevice") + alias_;
    const QString device_section = QStringLiteral("device") + alias_;

    // Seconds to milliseconds: "30" gives 30000. Zero leaves the interval at 0, which
    // com_callRxChar takes as no reset at all. The timer is not started here but after received
    // data.
    reset_timer.setInterval(whole_number_value(ini(com_section, QStringLiteral("reset_com_seconds"), "0")) *
                            1000);
    // A port number above zero selects the serial box; zero, the fallback, selects the line
    // device.
    const int n = whole_number_value(ini(com_section, QStringLiteral("port"), "0"));
    if (n > 0) open_com(n);

    // A position the list does not have leaves it without a selection.
    ComboBoxDevice->setCurrentIndex(whole_number_value(ini(device_section, QStringLiteral("id"), "0")));

    // A quiet start overrides both stored choices. setChecked does not emit triggered, so the
    // handlers that write tapi.ini stay out of it and the user's settings survive.
    if (quiet_) {
        Openminimized1->setChecked(true);
        Poponring1->setChecked(false);
    } else {
        Openminimized1->setChecked(ini(device_section, QStringLiteral("minimize"), "0") ==
                                   QLatin1String("-1"));
        Poponring1->setChecked(ini(device_section, QStringLiteral("restore"), "0") == QLatin1String("-1"));
    }
    CoolTrayIcon1->set_hint(QStringLiteral("Line: ") + alias_);
    if (logs_) logs_->log().load_today();

    // With a box the device chooser has no use and the line is not reopened; without one, the
    // device selected above is opened now.
    if (n > 0) {
        LabelDevice->hide();
        ComboBoxDevice->hide();
    } else {
        changedevice();
    }
    // Runs on later activations too, so with this option on the window tucks itself away again
    // half a second after the log viewer or about box closes.
    if (Openminimized1->isChecked()) Timer1.start();
}

void Tcaller::open_com(int n) {
    // An open port stays as it is; a port that cannot be opened stays closed and is reported.
    if (com_call.isOpen()) return;
    // Kept for the message about a lost port, which is composed long after this call.
    com_number_ = n;
    // The name and the 9600 baud, 8N1 settings are given while the port is closed and take effect
    // when it opens.
    com_call.setPortName(calls::com_port_path(tapi_ini(), n));
    com_call.setBaudRate(9600);
    com_call.setDataBits(QSerialPort::Data8);
    com_call.setParity(QSerialPort::NoParity);
    com_call.setStopBits(QSerialPort::OneStop);
    com_call.setFlowControl(QSerialPort::NoFlowControl);
    if (!com_call.open(QIODevice::ReadWrite)) {
        report(QStringLiteral("box"), QStringLiteral("Cannot open the caller-ID box's port COM%1 (%2): %3")
                                          .arg(n)
                                          .arg(com_call.portName(), com_call.errorString()));
        com_call.clearError();
        return;
    }
    // An empty text withdraws an earlier complaint about the box, such as one from a failed
    // reopening.
    report(QStringLiteral("box"), QString());
    // Some devices (ptys, adapters without the lines) cannot drive DTR or RTS: not an error.
    com_call.setDataTerminalReady(false);
    com_call.setRequestToSend(false);
    com_call.clearError();
}

// Reopens the line on the device selected in the combo box. The line is made inactive first, so
// the new id and privileges are in place before it is activated again. An index of -1, meaning no
// selection, is passed on as it is.
void Tcaller::changedevice() {
    line_->setActive(false);
    line_->setDeviceId(ComboBoxDevice->currentIndex());
    line_->setPrivileges(line::PrivilegeMonitor | line::PrivilegeOwner);
    line_->setActive(true);
    // Complains about missing modems when the line is inactive and the device list is empty; in
    // other cases it clears the "line" trouble, and a failure to open is left to the box below.
    report(QStringLiteral("line"),
           line_->active() || !line_->deviceNames().isEmpty()
               ? QString()
               : QStringLiteral("No modem is named as a line device: modems= in section [%1] of %2")
                     .arg(calls::machine_section(), tapi_ini()));
    // This box is modal, so the caller, the constructor included, waits here until the user
    // answers it.
    if (!line_->active() && line_->lastError() != invalid_media_mode)
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Error opening line device: ") + line_->lastErrorText(),
                              QMessageBox::Ok);
}

void Tcaller::ComboBoxDeviceChange(int index) {
    try {
        // Saved before switching: if writing fails, the error is shown and the line stays on the
        // device it had.
        store(QStringLiteral("device") + alias_, QStringLiteral("id"), QString::number(index));
    } catch (const std::exception& e) {
        calls::report_error(this, QString::fromLocal8Bit(e.what()));
        return;
    }
    changedevice();
}

// Hides to the tray; a desktop without one keeps the window on the task bar, minimised, so that
// it and its menu stay within reach.
void Tcaller::tuck_away() {
    if (calls::TrayIcon::available())
        hide();
    else
        showMinimized();
}

void Tcaller::contextMenuEvent(QContextMenuEvent* event) {
    // Without a tray the tray menu opens on the window itself.
    if (calls::TrayIcon::available()) return QWidget::contextMenuEvent(event);
    PopupMenu1->popup(event->globalPos());
    event->accept();
}

// Keeps one current text per source. Unchanged text returns at once, so a box that fails to reopen
// with the same message at every reset is logged once. A source with no entry reads as empty,
// which makes clearing it twice harmless.
void Tcaller::report(const QString& source, const QString& text) {
    if (troubles_.value(source) == text) return;
    if (text.isEmpty()) {
        troubles_.remove(source);
    } else {
        troubles_.insert(source, text);
        qWarning("ringwatch: %s", qUtf8Printable(text));
    }
    // The map is sorted by key, so the hint lists "box" before "codepage" before "line".
    setToolTip(troubles_.values().join(u'\n'));
}

void Tcaller::BitBtn1Click() {
    tuck_away();
}

void Tcaller::CoolTrayIcon1Click() {
    showNormal();
    raise();
    activateWindow();
}

void Tcaller::Timer1Timer() {
    // QTimer repeats by default; stopping it here makes this a single delayed hide.
    Timer1.stop();
    tuck_away();
}

void Tcaller::Timer3Timer() {
    // Stopped so that showcall, which starts the timer only when it is idle, can start it for the
    // next call.
    Timer3.stop();
    CoolTrayIcon1->stop_animation();
}

void Tcaller::Openminimized1Click() {
    try {
        // A checkable action changes its state before triggered is emitted, so isChecked already
        // gives the new choice.
        store(QStringLiteral("device") + alias_, QStringLiteral("minimize"),
              flag_text(Openminimized1->isChecked()));
    } catch (const std::exception& e) {
        calls::report_error(this, QString::fromLocal8Bit(e.what()));
    }
}

void Tcaller::Poponring1Click() {
    try {
        store(QStringLiteral("device") + alias_, QStringLiteral("restore"),
              flag_text(Poponring1->isChecked()));
    } catch (const std::exception& e) {
        calls::report_error(this, QString::fromLocal8Bit(e.what()));
    }
}

// Reruns the whole activation, which rereads tapi.ini and loads today's log.
void Tcaller::after_companion_closed() {
    // Focus returns to this window only when it is on screen.
    if (isVisible()) FormActivate();
}

void Tcaller::Logs1Click() {
    if (!logs_) return;
    // exec returns when the viewer is closed, so the activation below follows the user's visit.
    logs_->exec();
    after_companion_closed();
}

void Tcaller::About1Click() {
    if (!about_) return;
    about_->exec();
    after_companion_closed();
}

void Tcaller::Exit1Click() {
    // Goes through closeEvent, so this menu entry asks for confirmation as well unless the start
    // was quiet.
    close();
}

void Tcaller::set_on_top(bool on_top) {
    // Both values must be read before the flag changes, since that change hides the window.
    const bool was_visible = isVisible();
    const Qt::WindowStates state = windowState();
    setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    // Changing a window's flags takes it off the screen; it comes back as it was (a minimised
    // window stays on the task bar).
    if (!was_visible) return;
    setWindowState(state);
    show();
}

void Tcaller::closeEvent(QCloseEvent* event) {
    // The window stops staying on top while the question is open; a refusal restores it at the
    // end.
    set_on_top(false);
    if (quiet_ ||
        QMessageBox::question(this, QStringLiteral("Confirm"),
                              QStringLiteral("You cannot see who calls if you close Dialview. Continue?"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        // Line and port are shut before closed is emitted, so a listener that ends the program
        // finds them already released.
        line_->setActive(false);
        com_call.close();
        event->accept();
        emit closed();
        return;
    }
    event->ignore();
    set_on_top(true);
}

// Common end of the call paths. The text is set even when the window is hidden, so it is there
// when the user opens it; the window comes forward by itself only with "Pop on ring" checked.
void Tcaller::showcall(const QString& text, bool blink) {
    if (blink) {
        CoolTrayIcon1->start_animation();
        // A running timer is not restarted: with calls at 0 and 2 seconds the animation stops at 3
        // seconds, counted from the first.
        if (!Timer3.isActive()) Timer3.start();
    }
    caller_box->setText(text);
    if (Poponring1->isChecked()) {
        showNormal();
        raise();
        activateWindow();
    }
}

// Serves both offering and callerIdReceived, so one call can pass through twice; the log skips a
// line equal to its newest. With the name "ANNA" and the number "210-555 0199" the window shows
// "ANNA 2105550199".
void Tcaller::on_caller_party() {
    // A copy, so the tests after changedevice still see this call's data although the line has
    // been reopened in between.
    const line::PartyId party = line_->callerId();
    if (party.flags & number_present) {
        const QString number = digits_of(party.number);
        showcall(party.name + u' ' + number, true);
        if (logs_) logs_->log().writelog(number, party.name);
        changedevice();
    }
    if (party.blocked) setWindowTitle(QStringLiteral("Blocked"));
    // Tested second, so this title wins when both marks are set.
    if (party.outOfArea) setWindowTitle(QStringLiteral("Out of area"));
}

// Shows and logs the connected party, but without the tray animation and without reopening the
// line.
void Tcaller::on_connected_party() {
    const line::PartyId party = line_->connectedId();
    if (!(party.flags & number_present)) return;
    const QString number = digits_of(party.number);
    showcall(party.name + u' ' + number, false);
    if (logs_) logs_->log().writelog(number, party.name);
}

void Tcaller::com_callRxChar() {
    // Halted while the data is handled, so a reset cannot close the port even if a handler here
    // lets events run.
    if (reset_timer.interval() != 0) reset_timer.stop();
    // One read may complete no record, one or several, hence the loop. A record is logged whole in
    // the number's place, with an empty name.
    const QStringList records = records_.feed(code_page_.decode(com_call.readAll()));
    for (const QString& first_line : records) {
        showcall(first_line, true);
        if (logs_) logs_->log().writelog(first_line, QString());
    }
    // A full interval of silence runs from the last characters received.
    if (reset_timer.interval() != 0) reset_timer.start();
}

// Reopens the box's port after a silent interval. The timer is not stopped, so while nothing
// arrives it fires again every interval, which is also how a lost port is retried. The number is
// read anew, so an edited port takes effect here.
void Tcaller::reset_timer_tick() {
    try {
        const int n =
            whole_number_value(ini(QStringLiteral("comdevice") + alias_, QStringLiteral("port"), "0"));
        if (n <= 0) return;
        // Needed first, because open_com returns at once when the port is open.
        com_call.close();
        open_com(n);
    } catch (const std::exception& e) {
        calls::report_error(this, QString::fromLocal8Bit(e.what()));
    }
}
