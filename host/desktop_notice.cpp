/*
 * Lets session code show a message box through a hook on the kiosk form. The box runs on the
 * window thread while the caller waits on a future, until it closes or the waits are released.
 */
#include "host/desktop_notice.h"

#include "park/Unit2.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace host {

namespace {

std::atomic<bool> released{false};

void show_box(const QString& text) {
    QMessageBox::warning(nullptr, QCoreApplication::applicationName(), QString(text).replace('\r', '\n'));
}

}  // namespace

void install_desktop_notice() {
    released = false;
    park::Tmainpark::desktop_notice = [](const QString& text) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        // The window thread must show the box itself: waiting for its own queued call would block
        // forever.
        if (QThread::currentThread() == app->thread()) {
            show_box(text);
            return;
        }
        // Shared with the queued call, which may still run after the waiting session has given up.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> closed = done->get_future();
        QMetaObject::invokeMethod(app, [text, done] {
            show_box(text);
            done->set_value();
        });
        // The window thread may be stopping the server, which waits for this session: give up then.
        while (closed.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
            if (released) return;
    };
}

void release_desktop_notices() {
    released = true;
}

}  // namespace host
