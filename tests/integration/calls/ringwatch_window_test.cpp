/*
 * Runs the caller-ID window inside the test process and checks what it shows, what it writes to
 * tapi.ini and the day's log, and which line device or serial port it holds. A test writes
 * tapi.ini first if it needs one, builds a Program on that folder and calls start(), which returns
 * once an activation has been counted. Calls then arrive either through the scripted line driver
 * or as bytes sent over a pty pair. Where a box is expected, a ModalAnswerer must exist before the
 * step that opens it, since it gives the answers and records the texts. Each test has a temporary
 * folder of its own, so settings and logs do not carry over.
 */
#include "calls/Unit1.h"

#include "calls/Unit4.h"
#include "calls/logs_.h"
#include "common/ini_lines.h"
#include "modal_answerer.h"
#include "platform/line/scripted_line.h"
#include "pty_pair.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using line::PartyId;

namespace {

// Upper limit for the qWaitFor calls. They return as soon as their condition holds, so the long
// limit costs time only when a test is failing.
constexpr int wait_ms = 15000;

// A file that cannot be opened gives a marker, not empty bytes, so a comparison with "" cannot
// pass merely because the file is gone.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole file, because WriteOnly truncates. The bytes are on disk when the helper
// returns, since the QFile closes as it goes out of scope. A failed open is recorded, but it ends
// only this helper and not the calling test.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The flags tell which fields count: the address is always marked, the name only when it is not
// empty. So caller("2105551234", "") carries PartyAddress alone.
PartyId caller(const QString& number, const QString& name) {
    PartyId party;
    party.number = number;
    party.name = name;
    party.flags = line::PartyAddress | (name.isEmpty() ? 0u : quint32(line::PartyName));
    return party;
}

// One running copy of the program in a folder of its own, watching a scripted line.
class Program {
  public:
    // The members are built in their order of declaration: driver, device on top of it, window
    // with the device's address, and the spies last because they need the window. The spies are
    // listening before show(), so the first activation cannot be missed.
    explicit Program(const QStringList& arguments, const QString& folder,
                     QStringList devices = {QStringLiteral("Line A"), QStringLiteral("Line B")})
        : driver(new line::ScriptedLineDriver(devices)),
          device(driver),
          window(arguments, folder, &device),
          activations(&window, &Tcaller::activated),
          closed(&window, &Tcaller::closed) {
        // Done in the body because about and logs are declared after window and do not exist yet
        // while window is being built.
        window.set_companions(&about, &logs);
    }
    // Shows the window and waits until its settings have been applied.
    bool start() {
        window.show();
        // The count runs from construction, so an activation that already happened inside show()
        // is seen as well.
        return QTest::qWaitFor([&] { return activations.count() >= 1; }, wait_ms);
    }
    // The newest row comes first, which is why the tests look at front() for the call they have
    // just played.
    QStringList log_rows() { return logs.log().rows(); }

    // Must stay declared ahead of device, and device ahead of window. The tests use this pointer
    // to play calls and to ask which device is open; Program itself does not delete it.
    line::ScriptedLineDriver* driver;
    line::LineDevice device;
    Tcaller window;
    Tabout about;
    TallLogs logs;
    QSignalSpy activations;
    QSignalSpy closed;
};

// gtest builds a new fixture object for each test, so dir is a fresh folder that is removed with
// its contents when the test ends.
class WindowTest : public ::testing::Test {
  protected:
    QString folder() const { return dir.path() + u'/'; }
    QString tapi_ini() const { return dir.path() + QStringLiteral("/tapi.ini"); }
    QTemporaryDir dir;
};

// The path is fixed at build time and created on demand; mkpath also succeeds when the folder is
// already there. Pictures go here because the test's own folder is deleted at its end.
QString artifacts_dir() {
    const QString path = QStringLiteral(RINGWATCH_ARTIFACTS);
    QDir().mkpath(path);
    return path;
}

// What the X server shows of the window, not what the widget would paint.
QImage screenshot(QWidget& widget) {
    // windowHandle() is null until the widget has a native window, hence the check before
    // isExposed(). A window that is never exposed yields a null image of size 0 by 0, which the
    // callers' size checks then reject.
    if (!QTest::qWaitFor([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); },
                         wait_ms))
        return {};
    QTest::qWait(200);  // lets the server finish drawing before it is read back
    return widget.screen()->grabWindow(widget.winId()).toImage();
}

}  // namespace

TEST_F(WindowTest, FirstStartFillsTapiIniInReadingOrder) {
    Program program({QStringLiteral("1")}, folder());
    ASSERT_TRUE(program.start());
    // The whole file is compared, so the order, the default values and the absence of any further
    // key are all tested. The argument "1" is the suffix of both section names.
    EXPECT_EQ(file_bytes(tapi_ini()),
              "[comdevice1]\nport=0\nreset_com_seconds=0\n[device1]\nrestore=0\nminimize=0\nid=0\n");
    EXPECT_EQ(program.window.counter->text(), "1");
    EXPECT_EQ(program.window.CoolTrayIcon1->hint(), "Line: 1");
    EXPECT_EQ(program.window.windowTitle(), "Dialview?");
    EXPECT_TRUE(program.window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(program.window.ComboBoxDevice->isVisible());
    // The id=0 just written is an index into the scripted devices, here "Line A".
    EXPECT_EQ(program.driver->openDevice(), 0);
    EXPECT_FALSE(program.window.Openminimized1->isChecked());
    EXPECT_TRUE(program.window.isVisible());

    // The device the user picks is stored and opened.
    program.window.ComboBoxDevice->setCurrentIndex(1);
    // Qt emits a combo box's activated signal only for a user's own choice, so the test calls the
    // handler itself instead of relying on a signal.
    program.window.ComboBoxDeviceChange(1);
    EXPECT_EQ(program.driver->openDevice(), 1);
    EXPECT_TRUE(file_bytes(tapi_ini()).endsWith("[device1]\nrestore=0\nminimize=0\nid=1\n"));

    // Ticking and unticking the menu marks writes -1 and 0.
    program.window.Openminimized1->trigger();
    EXPECT_TRUE(file_bytes(tapi_ini()).contains("minimize=-1\n"));
    program.window.Openminimized1->trigger();
    EXPECT_TRUE(file_bytes(tapi_ini()).contains("minimize=0\n"));
    program.window.Poponring1->trigger();
    EXPECT_TRUE(file_bytes(tapi_ini()).contains("restore=-1\n"));
}

TEST_F(WindowTest, WithoutArgumentsTheSectionsAndHintHaveNoAlias) {
    Program program({}, folder());
    ASSERT_TRUE(program.start());
    EXPECT_EQ(file_bytes(tapi_ini()),
              "[comdevice]\nport=0\nreset_com_seconds=0\n[device]\nrestore=0\nminimize=0\nid=0\n");
    EXPECT_EQ(program.window.counter->text(), "");
    EXPECT_EQ(program.window.CoolTrayIcon1->hint(), "Line: ");
    program.driver->ring(1);
    program.driver->identifyCaller(1, caller("0123456789", ""));
    // The alias stands between the two leading semicolons and the name after the last one, and
    // both are empty here. With the alias "1" the same call would end in ";1;0123456789;".
    EXPECT_TRUE(program.log_rows().front().endsWith(";;0123456789;"));
}

TEST_F(WindowTest, QuietStartLeavesMenuSettingsAloneHidesAndExitsWithoutAQuestion) {
    Program program({QStringLiteral("1"), QStringLiteral("#")}, folder());
    ModalAnswerer answerer;
    ASSERT_TRUE(program.start());
    // With "#" the restore and minimize keys are not filled in, while the other keys get their
    // usual defaults. The menu marks checked below therefore come from the argument and not from
    // the file.
    EXPECT_EQ(file_bytes(tapi_ini()), "[comdevice1]\nport=0\nreset_com_seconds=0\n[device1]\nid=0\n");
    EXPECT_TRUE(program.window.Openminimized1->isChecked());
    EXPECT_FALSE(program.window.Poponring1->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.window.isVisible(); }, wait_ms)) << "hides to the tray";

    program.window.Exit1->trigger();
    EXPECT_EQ(program.closed.count(), 1);
    // The answerer was given no answers, and its empty list shows that no box came up. Without "#"
    // the same Exit asks a question first.
    EXPECT_TRUE(answerer.texts().isEmpty());
    EXPECT_FALSE(program.driver->isOpen());
}

TEST_F(WindowTest, ASettingThatIsNoNumberIsReportedAndEndsTheActivation) {
    // Each case spoils a different key. "3s" shows that the whole value has to be a number, not
    // just its first characters.
    struct Case {
        const char* ini;
        const char* value;
        bool tray_hint_set;
    } cases[] = {
        {"[comdevice1]\nport=abc\n", "abc", false},
        {"[comdevice1]\nreset_com_seconds=3s\n", "3s", false},
        {"[device1]\nid=x1\n", "x1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // Replaces whatever the copy from the previous round left in the file, so each round
        // starts from its own single setting.
        write_file(tapi_ini(), c.ini);
        ModalAnswerer answerer({QMessageBox::Ok});
        Program program({QStringLiteral("1")}, folder());
        // Taken between construction and start(), so that the comparison below counts only the
        // openings added by the activation.
        const int opens_at_creation = program.driver->openCount();
        ASSERT_TRUE(program.start());
        ASSERT_EQ(answerer.texts(),
                  QStringList{QStringLiteral("'%1' is not a valid integer value").arg(c.value)});
        EXPECT_EQ(program.window.CoolTrayIcon1->hint(), "") << "the tray hint step never ran";
        EXPECT_EQ(program.driver->openCount(), opens_at_creation) << "the device was not reopened";
        // A complete first start fills in minimize=0, so its absence shows that the activation
        // stopped before it got there.
        EXPECT_FALSE(file_bytes(tapi_ini()).contains("minimize")) << "later keys were not read";
    }
}

TEST_F(WindowTest, LineCallsShowLogBlinkAndReopenTheDevice) {
    Program program({QStringLiteral("1")}, folder());
    ASSERT_TRUE(program.start());
    // The device has already been opened by now, so the later checks compare against this number
    // and not against zero.
    const int opens = program.driver->openCount();

    // Hiding the window first lets the later checks tell whether a call brings it back. This needs
    // a tray: without one the button minimises the window, which then still counts as visible, as
    // the NoTray cases check.
    program.window.BitBtn1->click();
    EXPECT_FALSE(program.window.isVisible());
    program.driver->ring(1);
    EXPECT_EQ(program.window.caller_box->text(), "") << "an offering without identification shows nothing";
    program.driver->identifyCaller(1, caller("012-345-6789", "CITY TAXI"));
    // The number loses its hyphens and the name goes from capitals to word case: "012-345-6789"
    // and "CITY TAXI" are shown as "City Taxi 0123456789". The log row below has the same two
    // values with the number first.
    EXPECT_EQ(program.window.caller_box->text(), "City Taxi 0123456789");
    ASSERT_FALSE(program.log_rows().isEmpty());
    EXPECT_TRUE(program.log_rows().front().endsWith(";1;0123456789;City Taxi"));
    EXPECT_TRUE(program.window.CoolTrayIcon1->animating());
    // The ring and the identification together reopen the device exactly once.
    EXPECT_EQ(program.driver->openCount(), opens + 1);
    EXPECT_FALSE(program.window.isVisible()) << "Pop on ring is off";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !program.window.CoolTrayIcon1->animating(); }, wait_ms));
    // Blinking has to end on the first frame, not on whichever one was showing when it stopped.
    EXPECT_EQ(program.window.CoolTrayIcon1->frame(), 0);

    // With Pop on ring the window comes back; a call with no name starts with the blank.
    program.window.Poponring1->trigger();
    program.driver->ring(2);
    program.driver->identifyCaller(2, caller("2105551234", ""));
    EXPECT_EQ(program.window.caller_box->text(), " 2105551234");
    EXPECT_TRUE(program.window.isVisible());

    // The connected party is shown and logged, without blinking or reopening.
    const int reopened = program.driver->openCount();
    program.driver->identifyConnected(2, caller("2101234567", "DESK"));
    EXPECT_EQ(program.window.caller_box->text(), "Desk 2101234567");
    EXPECT_TRUE(program.log_rows().front().endsWith(";1;2101234567;Desk"));
    EXPECT_EQ(program.driver->openCount(), reopened);

    // Markers change only the caption.
    PartyId blocked;
    blocked.flags = line::PartyBlocked;
    blocked.blocked = true;
    program.driver->ring(3);
    program.driver->identifyCaller(3, blocked);
    EXPECT_EQ(program.window.windowTitle(), "Blocked");
    PartyId away;
    away.flags = line::PartyOutOfArea;
    away.outOfArea = true;
    program.driver->ring(4);
    program.driver->identifyCaller(4, away);
    EXPECT_EQ(program.window.windowTitle(), "Out of area");
    // Still the connected party from before: neither marker cleared the box nor put a text of its
    // own there.
    EXPECT_EQ(program.window.caller_box->text(), "Desk 2101234567");
}

TEST_F(WindowTest, LineOpenErrorsAreShownExceptInvalidMediaMode) {
    ModalAnswerer answerer({QMessageBox::Ok, QMessageBox::Ok});
    Program program({QStringLiteral("1")}, folder());
    ASSERT_TRUE(program.start());
    // The start has already opened device 0, so this error strikes only when device 1 is chosen.
    program.driver->failOpen(1, {line::LineInvalMediaMode, QStringLiteral("media mode")});
    program.window.ComboBoxDevice->setCurrentIndex(1);
    program.window.ComboBoxDeviceChange(1);
    // The error is kept from the user, but it still leaves the line with no active device.
    EXPECT_FALSE(program.device.active());
    EXPECT_TRUE(answerer.texts().isEmpty());

    program.driver->failOpen(1, {line::LineAllocated, QStringLiteral("the line is in use")});
    // Index 1 is still selected, so this tries the same device again and now meets an error that
    // does get a box.
    program.window.changedevice();
    EXPECT_EQ(answerer.texts(), QStringList{"Error opening line device: the line is in use"});
}

TEST_F(WindowTest, AnErrorBoxClosingDoesNotStartAnotherActivation) {
    // No line device at all: every activation in line mode ends with the error box.
    ModalAnswerer answerer({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
    Program program({QStringLiteral("1")}, folder(), {});
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.texts().size() == 1; }, wait_ms));
    QTest::qWait(500);  // room for a box closing to bring focus back
    EXPECT_EQ(program.activations.count(), 1);
    EXPECT_EQ(answerer.texts().size(), 1);

    // Coming back from the about box runs the activation again.
    program.window.About1->trigger();
    EXPECT_EQ(program.activations.count(), 2);
    // The texts are in order of appearance: the error from the start, the about box itself, then
    // the error from the activation that followed it.
    ASSERT_EQ(answerer.texts().size(), 3);
    EXPECT_EQ(answerer.texts().at(1), "About");
    EXPECT_TRUE(answerer.texts().at(2).startsWith("Error opening line device: "));
}

TEST_F(WindowTest, OpenMinimizedHidesAgainAfterTheLogViewerCloses) {
    write_file(tapi_ini(), "[device1]\nminimize=-1\n");
    ModalAnswerer answerer;
    Program program({QStringLiteral("1")}, folder());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.window.isVisible(); }, wait_ms));
    // Called directly in place of a real click on the tray icon, so the test need not find the
    // icon on the screen.
    program.window.CoolTrayIcon1Click();
    EXPECT_TRUE(program.window.isVisible());
    program.window.Logs1->trigger();
    EXPECT_EQ(answerer.texts(), QStringList{"Logs"});
    // The second activation comes with the return from the log viewer. As minimize is -1, it hides
    // the window again, which the wait below looks for.
    EXPECT_EQ(program.activations.count(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !program.window.isVisible(); }, wait_ms));
}

TEST_F(WindowTest, TheCloseQuestionNoKeepsRunningOnTopYesEnds) {
    ModalAnswerer answerer({QMessageBox::No, QMessageBox::Yes});
    Program program({QStringLiteral("1")}, folder());
    ASSERT_TRUE(program.start());
    program.window.Exit1->trigger();
    EXPECT_EQ(answerer.texts(), QStringList{"You cannot see who calls if you close Dialview. Continue?"});
    EXPECT_EQ(program.closed.count(), 0);
    EXPECT_TRUE(program.window.isVisible());
    // In Qt a change of window flags hides a widget until it is shown again, so visibility and the
    // on-top flag are checked together once the question is closed.
    EXPECT_TRUE(program.window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(program.driver->isOpen());

    program.window.close();  // a close request from the system asks the same
    // One text from Exit and one from this close: each request asks exactly once, and this one
    // takes the second answer, Yes.
    EXPECT_EQ(answerer.texts().size(), 2);
    EXPECT_EQ(program.closed.count(), 1);
    EXPECT_FALSE(program.driver->isOpen());
    EXPECT_FALSE(program.window.isVisible());
}

TEST_F(WindowTest, ClearInTheViewerAsksFirst) {
    Program program({QStringLiteral("1")}, folder());
    ASSERT_TRUE(program.start());
    program.driver->ring(1);
    program.driver->identifyCaller(1, caller("0123456789", "CITY TAXI"));
    // The slash in the format is copied as it stands and the rest is the date without separators,
    // so 5 March 2031 would give /20310305tapi.log.
    const QString today =
        dir.path() + QDate::currentDate().toString(QStringLiteral("/yyyyMMdd")) + "tapi.log";
    ASSERT_TRUE(file_bytes(today).contains(";1;0123456789;City Taxi\r\n"));
    EXPECT_EQ(program.logs.ListBox1->count(), program.log_rows().size());

    {
        // The block ends this answerer before the next one is made, so only one is at work when a
        // box opens.
        ModalAnswerer answerer({QMessageBox::No});
        program.logs.BitBtn1->click();
        EXPECT_EQ(answerer.texts(), QStringList{"Are you sure?"});
        EXPECT_GT(program.logs.ListBox1->count(), 0);
    }
    ModalAnswerer answerer({QMessageBox::Yes});
    program.logs.BitBtn1->click();
    EXPECT_EQ(program.logs.ListBox1->count(), 0);
    // Clearing empties the day's file but leaves it in place; a deleted one would read as
    // "<missing>".
    EXPECT_EQ(file_bytes(today), "");
}

TEST_F(WindowTest, ScreenshotsOfTheWindowAndTheLogViewer) {
    Program program({QStringLiteral("1")}, folder());
    ASSERT_TRUE(program.start());
    program.driver->ring(1);
    program.driver->identifyCaller(1, caller("012-345-6789", "CITY TAXI"));
    program.driver->ring(2);
    program.driver->identifyCaller(2, caller("2105551234", ""));

    const QImage window = screenshot(program.window);
    // The grabbed image is measured in device pixels, so the expected size is scaled: at a ratio
    // of 2 it would be 836 by 150. Being an ASSERT, it also keeps a null image from being saved.
    ASSERT_EQ(window.size(), QSize(418, 75) * program.window.devicePixelRatio());
    EXPECT_TRUE(window.save(artifacts_dir() + QStringLiteral("/ringwatch-window.png")));

    program.logs.show();
    const QImage logs = screenshot(program.logs);
    ASSERT_EQ(logs.size(), QSize(490, 250) * program.logs.devicePixelRatio());
    EXPECT_TRUE(logs.save(artifacts_dir() + QStringLiteral("/ringwatch-logs.png")));
    program.logs.hide();
    EXPECT_EQ(program.logs.ListBox1->item(0)->text(), program.log_rows().front());
}

// A desktop with no tray (GNOME by default): what would hide the window to the tray puts it on the
// task bar instead, and the tray menu, with "Exit", opens on the window itself.
class NoTray : public WindowTest {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so under a tray host these cases
    // stop here instead of failing later for a less obvious reason.
    void SetUp() override { ASSERT_FALSE(calls::TrayIcon::available()) << "this case needs a bare X server"; }
};

TEST_F(NoTray, WhatWouldHideToTheTrayMinimisesToTheTaskBar) {
    struct Case {
        const char* what;
        QStringList arguments;
        QByteArray ini;
        bool press_minimize;
    } cases[] = {
        {"the Minimize button", {"1"}, "", true},
        {"Open minimized", {"1"}, "[device1]\nminimize=-1\n", false},
        {"quiet start", {"1", "#"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, used instead of the fixture's, so that settings saved by one
        // copy do not reach the next.
        QTemporaryDir folder;
        write_file(folder.path() + QStringLiteral("/tapi.ini"), c.ini);
        Program program(c.arguments, folder.path() + u'/');
        ASSERT_TRUE(program.start());
        if (c.press_minimize) program.window.BitBtn1->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.window.isMinimized(); }, wait_ms));
        // Qt counts a minimised window as visible, so this tells it apart from one hidden to the
        // tray, for which isVisible() is false.
        EXPECT_TRUE(program.window.isVisible()) << "on the task bar, not gone";

        // A call with Pop on ring brings it back as the tray click would.
        program.window.Poponring1->setChecked(true);
        program.driver->ring(1);
        program.driver->identifyCaller(1, caller("0123456789", "CITY TAXI"));
        EXPECT_FALSE(program.window.isMinimized());
        EXPECT_TRUE(program.window.isVisible());
    }
}

TEST_F(NoTray, TheMenuOpensOnTheWindowAndTheCloseQuestionKeepsItReachable) {
    ModalAnswerer answerer({QMessageBox::No, QMessageBox::Yes});
    Program program({QStringLiteral("1")}, folder());
    ASSERT_TRUE(program.start());
    program.window.BitBtn1->click();
    ASSERT_TRUE(program.window.isMinimized());

    // A right click on the window (here while restored from the task bar) opens the tray menu.
    program.window.showNormal();
    const QPoint at(200, 40);
    // The event is built by hand and sent straight to the window, so the result does not depend on
    // where the X server's pointer is. It needs both the position inside the window and the same
    // point on the screen.
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, at, program.window.mapToGlobal(at));
    QApplication::sendEvent(&program.window, &right_click);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.window.PopupMenu1->isVisible(); }, wait_ms));
    program.window.PopupMenu1->hide();

    // "Exit" answered No from a minimised window: still on the task bar, still on top.
    program.window.BitBtn1->click();
    program.window.Exit1->trigger();
    EXPECT_EQ(answerer.texts(), QStringList{"You cannot see who calls if you close Dialview. Continue?"});
    EXPECT_EQ(program.closed.count(), 0);
    EXPECT_TRUE(program.window.isVisible());
    EXPECT_TRUE(program.window.isMinimized());
    EXPECT_TRUE(program.window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Takes the second answer, Yes, and shows that a minimised window can also be closed from the
    // menu.
    program.window.Exit1->trigger();
    EXPECT_EQ(program.closed.count(), 1);
}

// The serial caller-ID box, through a pty pair that stands for the cable.
class SerialTest : public ::testing::Test {
  protected:
    // The %1 is left in the value on purpose: the program puts the port number there, so port=1
    // means com1 in this folder, the near end of ptys. The variable has to be set before a Program
    // reads its settings.
    void SetUp() override {
        qputenv("RINGWATCH_COM_DEVICE", (dir.path() + QStringLiteral("/com%1")).toLocal8Bit());
        ASSERT_TRUE(ptys.ready());
        ASSERT_TRUE(open_far_end(box, ptys.b()));
    }
    // The environment belongs to the whole process, so the variable would otherwise still be set
    // for the tests that run later.
    void TearDown() override { qunsetenv("RINGWATCH_COM_DEVICE"); }

    // Must stay declared ahead of ptys, whose initialiser takes its link paths from this folder.
    QTemporaryDir dir;
    PtyPair ptys{dir.path() + QStringLiteral("/com1"), dir.path() + QStringLiteral("/box1")};
    QSerialPort box;
};

TEST_F(SerialTest, RecordsBeforeEachEqualsSign) {
    write_file(dir.path() + QStringLiteral("/tapi.ini"), "[comdevice1]\nport=1\n");
    Program program({QStringLiteral("1")}, dir.path() + u'/');
    ASSERT_TRUE(program.start());
    // A port number other than 0 selects the serial box instead of a line device, so the device
    // list and its label are hidden.
    EXPECT_TRUE(program.window.com_call.isOpen());
    EXPECT_FALSE(program.window.ComboBoxDevice->isVisible());
    EXPECT_FALSE(program.window.LabelDevice->isVisible());

    // A record is what stands before "=". Surrounding blanks and line ends are dropped, and only
    // its first line counts, which needs at least ten characters. So "123456789012\r\nNAME=" gives
    // the twelve digits, while "555555555\n5=" gives nothing, as its first line has nine. The
    // empty record in "0123456789==" gives no second call.
    struct Case {
        QByteArray input;
        QStringList shown;  // first lines of the calls, in order
    } cases[] = {
        {"0123456789=", {"0123456789"}},
        {"\r\n0123456789\r\n=", {"0123456789"}},
        {"01234=", {}},
        {"123456789012\r\nNAME=", {"123456789012"}},
        {"0123456789==", {"0123456789"}},
        {"=", {}},
        {" \t\r\n=", {}},
        {"1111111111=2222222222=", {"1111111111", "2222222222"}},
        {"555555555\n5=", {}},  // the first line is one short
    };
    int sentinel = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        send(box, c.input);
        // A record known to show marks the point where everything sent before it was handled.
        const QString mark = QStringLiteral("MARK%1-------").arg(++sentinel);
        // The inputs all end in "=", so the mark is a record of its own. MARK1------- has twelve
        // characters, enough to be shown, and its rising number differs from the mark already in
        // the box, so the wait cannot end on the old one.
        send(box, mark.toLatin1() + '=');
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.window.caller_box->text() == mark; }, wait_ms));

        // The rows between this mark and the one before are this case's calls, newest first.
        QStringList logged;
        const QStringList rows = program.log_rows();
        // Row 0 is the mark just sent, so the walk starts at 1 and stops at the previous mark;
        // blank rows are skipped. Prepending turns newest first into order of arrival: the rows
        // MARK8, 2222222222, 1111111111, MARK7 give 1111111111, 2222222222.
        for (qsizetype i = 1; i < rows.size() && !rows[i].contains("MARK"); ++i)
            if (!rows[i].isEmpty()) logged.prepend(rows[i]);
        // Has to stop the test on a mismatch, because the loop below uses the index of shown on
        // logged too.
        ASSERT_EQ(logged.size(), c.shown.size()) << logged.join(" | ").toStdString();
        for (qsizetype i = 0; i < c.shown.size(); ++i)
            EXPECT_TRUE(logged[i].endsWith(";1;" + c.shown[i] + ";"));
    }
}

TEST_F(SerialTest, ARecordSplitOverTwoReadsShowsWhenTheEqualsSignComes) {
    write_file(dir.path() + QStringLiteral("/tapi.ini"), "[comdevice1]\nport=1\n");
    Program program({QStringLiteral("1")}, dir.path() + u'/');
    ASSERT_TRUE(program.start());
    QSignalSpy reads(&program.window.com_call, &QSerialPort::readyRead);
    send(box, "0123456789");
    // Waits until the first half has arrived and been taken from the port. Without this, the empty
    // box checked next could just mean that nothing had been received yet.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reads.count() > 0 && program.window.com_call.bytesAvailable() == 0; }, wait_ms));
    EXPECT_EQ(program.window.caller_box->text(), "");
    send(box, "=");
    // The text has no leading blank, unlike that of a line call without a name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.window.caller_box->text() == "0123456789"; }, wait_ms));
    EXPECT_TRUE(program.log_rows().front().endsWith(";1;0123456789;"));
    EXPECT_TRUE(program.window.CoolTrayIcon1->animating());
}

TEST_F(SerialTest, TheResetTimerReopensASilentPortFromTheCurrentSetting) {
    // Follows the pattern set in SetUp, so port=2 will mean this pair once the setting is changed.
    PtyPair second(dir.path() + QStringLiteral("/com2"), dir.path() + QStringLiteral("/box2"));
    ASSERT_TRUE(second.ready());
    QSerialPort box2;
    ASSERT_TRUE(open_far_end(box2, second.b()));
    const QString ini = dir.path() + QStringLiteral("/tapi.ini");
    write_file(ini, "[comdevice1]\nport=1\nreset_com_seconds=1\n");
    Program program({QStringLiteral("1")}, dir.path() + u'/');
    ASSERT_TRUE(program.start());
    // Attached after start(), so only closings from here on are counted. Waiting for two of them
    // shows that the timer keeps running and does not fire just once.
    QSignalSpy closings(&program.window.com_call, &QSerialPort::aboutToClose);

    send(box, "0123456789=");
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.window.caller_box->text() == "0123456789"; }, wait_ms));
    // Silence: the port is closed and opened again after every interval.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closings.count() >= 2; }, wait_ms));
    EXPECT_TRUE(program.window.com_call.isOpen());

    // Each reopening reads `port` anew.
    ini_lines::ini_value(ini, QStringLiteral("comdevice1"), QStringLiteral("port"), 0, QStringLiteral("2"));
    const int seen = closings.count();
    // seen was read after the new port number was written, so the closing awaited here, and the
    // reopening after it, both come later than the change. Only then is a record sent to the
    // second box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closings.count() > seen && program.window.com_call.isOpen(); },
                                wait_ms));
    send(box2, "2105551234=");
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.window.caller_box->text() == "2105551234"; }, wait_ms));
}

// A box unplugged: its device goes away under the open port. Without a reset interval nothing
// reopens it, and the port is let go rather than polled on and on.
TEST_F(SerialTest, AnUnpluggedBoxIsLetGo) {
    QTemporaryDir other;
    // Held by a pointer so that the pair can be taken away in the middle of the test, unlike the
    // fixture's ptys, which last until its end.
    auto unplugged = std::make_unique<PtyPair>(dir.path() + QStringLiteral("/com3"), other.path() + "/box3");
    ASSERT_TRUE(unplugged->ready());
    QSerialPort box3;
    ASSERT_TRUE(open_far_end(box3, unplugged->b()));
    write_file(dir.path() + QStringLiteral("/tapi.ini"), "[comdevice1]\nport=3\nreset_com_seconds=0\n");
    Program program({QStringLiteral("1")}, dir.path() + u'/');
    ASSERT_TRUE(program.start());
    // A call that gets through first proves that the port was open and working before its device
    // disappears.
    send(box3, "2105550001=");
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.window.caller_box->text() == "2105550001"; }, wait_ms));

    box3.close();
    unplugged.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !program.window.com_call.isOpen(); }, wait_ms));
}

// "--tray": a tray host (trayer) runs on the X server for the whole run; otherwise the desktop
// has none, as GNOME by default.
// The box's bytes are 8-bit text in the code page of tapi.ini's "machine" section (Windows-1253
// when none is named); the day's log holds the same bytes and the viewer reads them back.
TEST_F(SerialTest, TheBoxsBytesAreTextOfTheMachinesCodePage) {
    // The second and third cases send the same word with different first bytes, A2 and B6, so a
    // codepage setting that was ignored would show a wrong letter.
    struct Case {
        const char* setting;  // the codepage line, if any
        QByteArray sent;
        QString shown;
    } cases[] = {
        {"", "\xCA\xD9\xD3\xD4\xC1\xD3 2105551234", QStringLiteral("ΚΩΣΤΑΣ 2105551234")},
        {"codepage=1253\n", "\xA2\xED\xED\xE1 2105551235", QStringLiteral("Άννα 2105551235")},
        {"codepage=ISO-8859-7\n", "\xB6\xED\xED\xE1 2105551236", QStringLiteral("Άννα 2105551236")},
        {"codepage=1252\n", "\xC9lodie 2105551237", QStringLiteral("Élodie 2105551237")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        QTemporaryDir folder;
        write_file(folder.path() + QStringLiteral("/tapi.ini"),
                   QByteArray("[comdevice1]\nport=1\n[machine]\n") + c.setting);
        {
            // The block ends this copy before the second one starts on the same port and folder.
            Program program({QStringLiteral("1")}, folder.path() + u'/');
            ASSERT_TRUE(program.start());
            send(box, c.sent + "\r\n=");
            // Waits for any text at all and leaves the comparison to the next check, so a wrong
            // decoding is reported with both texts instead of as a timeout.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !program.window.caller_box->text().isEmpty(); }, wait_ms));
            EXPECT_EQ(program.window.caller_box->text(), c.shown);
            // Holds for the case without a codepage line as well: falling back to the default is
            // not reported as trouble.
            EXPECT_EQ(program.window.troubles(), QStringList());
        }
        const QString today =
            folder.path() + QDate::currentDate().toString(QStringLiteral("/yyyyMMdd")) + "tapi.log";
        // Compared as raw bytes, so a log written in another encoding would fail here even if the
        // viewer showed the right letters.
        EXPECT_TRUE(file_bytes(today).endsWith(";1;" + c.sent + ";\r\n\r\n"))
            << file_bytes(today).toHex(' ').toStdString();
        // A later start reads the day's log back into the viewer as it was shown.
        Program again({QStringLiteral("1")}, folder.path() + u'/');
        ASSERT_TRUE(again.start());
        ASSERT_FALSE(again.log_rows().isEmpty());
        EXPECT_TRUE(again.log_rows().front().endsWith(";1;" + c.shown + ";"));
    }
}

// A port that will not open, or a code page nobody knows, is said in the window's hint and on
// standard error; the program goes on as the settings allow.
TEST_F(SerialTest, APortThatWillNotOpenIsReported) {
    write_file(dir.path() + QStringLiteral("/tapi.ini"),
               "[comdevice1]\nport=7\n[machine]\ncodepage=NOSUCH-42\n");
    Program program({QStringLiteral("1")}, dir.path() + u'/');
    ASSERT_TRUE(program.start());
    EXPECT_FALSE(program.window.com_call.isOpen());
    const QStringList troubles = program.window.troubles();
    // The two faults are independent: a port that fails to open does not keep the unknown code
    // page from being reported.
    ASSERT_EQ(troubles.size(), 2) << troubles.join(" | ").toStdString();
    EXPECT_TRUE(
        troubles.join('\n').contains("Cannot open the caller-ID box's port COM7 (" + dir.path() + "/com7)"));
    EXPECT_TRUE(troubles.join('\n').contains("Unknown code page \"NOSUCH-42\"; Windows-1253 is used"));
    EXPECT_EQ(program.window.toolTip(), troubles.join('\n'));

    // The port comes into being and the setting is fixed: the next activation opens it and the
    // hint is clear again.
    PtyPair late(dir.path() + QStringLiteral("/com7"), dir.path() + QStringLiteral("/box7"));
    ASSERT_TRUE(late.ready());
    // This also drops the machine section, so the code page goes back to the default and its
    // message should disappear along with the port's.
    write_file(dir.path() + QStringLiteral("/tapi.ini"), "[comdevice1]\nport=7\n");
    program.window.FormActivate();
    EXPECT_TRUE(program.window.com_call.isOpen());
    EXPECT_EQ(program.window.toolTip(), "");
}

// The box named by the machine's device for its COM number, without the test's environment.
TEST_F(SerialTest, TheComNumberMeansTheDeviceNamedInTapiIni) {
    // SetUp has set this variable for every test of the fixture. With it gone, the com1 key is
    // what names the device; the second removal in TearDown then does nothing.
    qunsetenv("RINGWATCH_COM_DEVICE");
    write_file(dir.path() + QStringLiteral("/tapi.ini"),
               "[comdevice1]\nport=1\n[machine]\ncom1=" + ptys.a().toUtf8() + "\n");
    Program program({QStringLiteral("1")}, dir.path() + u'/');
    ASSERT_TRUE(program.start());
    EXPECT_EQ(program.window.com_call.portName(), ptys.a());
    send(box, "2105550099=");
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.window.caller_box->text() == "2105550099"; }, wait_ms));
}

int main(int argc, char** argv) {
    // Has to exist before any test creates a widget, and it must outlive them all.
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    ::testing::InitGoogleTest(&argc, argv);
    QProcess tray;
    // The tests that expect the window to vanish need a tray, while the NoTray cases need a
    // desktop without one, so one run cannot satisfy both groups.
    if (QApplication::arguments().contains(QStringLiteral("--tray"))) {
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--expand"), QStringLiteral("false")});
        // The tests must not begin until the host has announced itself, or the window would find
        // no tray and minimise instead of hiding.
        if (!QTest::qWaitFor([] { return calls::TrayIcon::available(); }, wait_ms)) {
            fprintf(stderr, "the tray host did not come up\n");
            // Differs from the 1 that RUN_ALL_TESTS returns for failed tests, so a caller can tell
            // a missing tray host from a failure.
            return 2;
        }
    }
    // The result is kept so that the tray host can be stopped before main returns. Without --tray
    // no process was started, and the two calls below have nothing to do.
    const int result = RUN_ALL_TESTS();
    tray.terminate();
    tray.waitForFinished(5000);
    return result;
}
