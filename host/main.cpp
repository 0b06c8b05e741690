// ornis_park: the car park's kiosk server. A small host window (or, without a display, a quiet
// process) that serves the kiosk page to the browsers of the local network.

#include "common/captions.h"
#include "common/local_zone.h"
#include "common/paths.h"
#include "host/desktop_notice.h"
#include "host/spash.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

int signalPipe[2] = {-1, -1};
std::atomic<bool> ending{false};

// How long the end may take: sessions finish their request and close their databases, but a
// page still waiting on a printer or a locked row must not keep the program alive.
constexpr std::chrono::seconds kEndWait{5};

void on_signal(int) {
    if (ending.load()) ::_exit(0);  // asked again while ending: end now
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// From here on the program ends within kEndWait whatever a session or a printer is doing.
void end_within_bound() {
    ending = true;
    std::thread([] {
        std::this_thread::sleep_for(kEndWait);
        ::_exit(0);
    }).detach();
}

// SIGTERM and SIGINT end the program as the tray menu's "shut down" does.
void quit_on_signals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool display_expected() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    kelvo::pin_local_zone();
    // No desktop: run on the offscreen platform, without window or tray.
    if (!display_expected()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString platform = QGuiApplication::platformName();
    const bool hasDisplay = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");

    const QString programFile = QCoreApplication::applicationFilePath();
    const QString languageFile = language_file(programFile);
    QCoreApplication::setApplicationName(QStringLiteral("Ornis - Park"));

    host::Tsplashform window(programFile, hasDisplay);
    if (window.second_instance()) return 0;
    load_captions(window, languageFile);
    if (hasDisplay) host::install_desktop_notice();
    quit_on_signals(app);

    if (hasDisplay) {
        window.show();
        window.activateWindow();
    } else if (!window.server_running()) {
        // Headless, a program that cannot serve is of no use: ending with a failure lets the
        // service manager start it again once the port is free. With a desktop the host window
        // stays, so the operator sees the message and can end it from the window or the tray.
        return EXIT_FAILURE;
    } else {
        window.FormActivate();
    }
    app.exec();
    end_within_bound();
    host::release_desktop_notices();
    return 0;
}
