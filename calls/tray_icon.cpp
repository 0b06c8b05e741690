/*
 * Draws the program's icons and swaps two of them in the system tray from a timer. After
 * construction show_frame alone changes the icon and frame_, so the two stay in agreement.
 */
#include "calls/tray_icon.h"

#include <QPainter>
#include <QPixmap>

namespace calls {

namespace {

// A handset on a round badge, drawn rather than shipped so the program needs no image files.
QPixmap handset(QColor badge, QColor hand, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a 16 by 16 grid; at size 48 the factor is 3 and the 15-unit badge
    // is 45 pixels wide.
    p.scale(size / 16.0, size / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(badge);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setBrush(hand);
    p.drawRoundedRect(QRectF(3, 5, 10, 3), 1.5, 1.5);
    p.drawRect(QRectF(3, 6, 2.5, 4));
    p.drawRect(QRectF(10.5, 6, 2.5, 4));
    p.drawRoundedRect(QRectF(5, 9, 6, 3), 1, 1);
    return pixmap;
}

}  // namespace

QIcon TrayIcon::program_icon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(handset(QColor(0x1f, 0x6f, 0xb2), Qt::white, size));
    return icon;
}

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    // Frame 0 is the resting icon, so stopping on it restores the normal look.
    frames_[0] = program_icon();
    frames_[1] = QIcon(handset(QColor(0xe0, 0x4a, 0x1b), QColor(0xff, 0xf1, 0x76), 16));
    icon_.setIcon(program_icon());
    animation_.setInterval(200);
    connect(&animation_, &QTimer::timeout, this, [this] { show_frame(1 - frame_); });
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger) emit clicked();
    });
}

void TrayIcon::start_animation() {
    // Must precede the timer: frame_ starts at -1, and the timer's 1 - frame_ would then give 2,
    // past the end of frames_.
    show_frame(0);
    animation_.start();
}

void TrayIcon::stop_animation() {
    animation_.stop();
    show_frame(0);
}

void TrayIcon::show_frame(int frame) {
    frame_ = frame < 0 ? 0 : frame;
    icon_.setIcon(frames_[frame_]);
}

}  // namespace calls
