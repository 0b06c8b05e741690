#pragma once
// Linked pty pairs (socat) that stand in for a serial cable in the ringwatch tests.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTest>

// Two linked ptys made by socat: what is written to one end can be read from the other. The ends
// are symlinks at the given paths.
class PtyPair {
  public:
    PtyPair(const QString& end_a, const QString& end_b) : a_(end_a), b_(end_b) {
        socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        socat_.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + a_,
                                               QStringLiteral("pty,raw,echo=0,link=") + b_});
        ready_ = socat_.waitForStarted() &&
                 QTest::qWaitFor([this] { return QFileInfo::exists(a_) && QFileInfo::exists(b_); }, 10000);
    }
    ~PtyPair() {
        socat_.terminate();
        if (!socat_.waitForFinished(5000)) socat_.kill();
        socat_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }
    const QString& a() const { return a_; }
    const QString& b() const { return b_; }

  private:
    QString a_, b_;
    QProcess socat_;
    bool ready_ = false;
};

// The far end of a pty, as the device on the other side of the cable sees it.
inline bool open_far_end(QSerialPort& port, const QString& path) {
    port.setPortName(path);
    if (!port.open(QIODevice::ReadWrite)) return false;
    port.clearError();
    return true;
}

inline void send(QSerialPort& port, const QByteArray& bytes) {
    port.write(bytes);
    port.waitForBytesWritten(5000);
}
