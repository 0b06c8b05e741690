#pragma once
// ringwatch's tray icon and its ringing animation.

#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

namespace calls {

// The tray icon: the program's own icon at rest, two frames in turn every 200 ms while a call is
// signalled, and a left click reported as clicked(). Without a tray host it keeps its state but
// shows nothing.
class TrayIcon : public QObject {
    Q_OBJECT
  public:
    explicit TrayIcon(QObject* parent = nullptr);

    void set_hint(const QString& hint) { icon_.setToolTip(hint); }
    QString hint() const { return icon_.toolTip(); }
    void set_menu(QMenu* menu) { icon_.setContextMenu(menu); }
    void show() { icon_.show(); }

    // Starts from the first frame.
    void start_animation();
    // Leaves the first frame showing.
    void stop_animation();
    bool animating() const { return animation_.isActive(); }
    // 0 or 1 while a frame shows, -1 while the program's own icon shows.
    int frame() const { return frame_; }

    static QIcon program_icon();
    // Whether the desktop shows tray icons now (a tray host may come or go while the program runs).
    static bool available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

  signals:
    void clicked();

  private:
    void show_frame(int frame);

    QSystemTrayIcon icon_;
    QTimer animation_;
    QIcon frames_[2];
    int frame_ = -1;
};

}  // namespace calls
