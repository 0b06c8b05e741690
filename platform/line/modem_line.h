#pragma once
// The real line backend: caller-ID modems on serial ports.

#include "platform/line/line_driver.h"

#include <QByteArray>
#include <QPointer>
#include <QSerialPort>
#include <QTimer>

namespace line {

// Caller-ID modems on serial ports. On open the modem is asked to report caller ID (AT+VCID=1,
// or AT#CID=1 when the first is refused). "RING" offers a call; the DATE, TIME, NMBR and NAME
// report lines that follow (with or without blanks around "=") make the caller's identification,
// which is raised once per call: when both NMBR and NAME have come, at the next other line, or
// after a short quiet spell. NMBR=P marks a blocked caller, NMBR=O one out of area. A call ends
// when no RING has come for the call gap. A port that fails (the modem unplugged) is closed at
// once and reported as lost; it is tried again every retry interval until it opens.
class ModemLineDriver : public LineDriver {
    Q_OBJECT
  public:
    explicit ModemLineDriver(QStringList ports, QObject* parent = nullptr);

    void setBaudRate(qint32 baud) { baud_ = baud; }
    void setCallGapMs(int ms) { callGap_.setInterval(ms); }
    void setSettleMs(int ms) { settle_.setInterval(ms); }
    void setRetryMs(int ms) { retry_.setInterval(ms); }

    QStringList deviceNames() override;
    LineFailure open(int device_id, unsigned privileges) override;
    void close() override;

  private:
    enum class Setup { Idle, AskedVcid, AskedCid, Done };

    QSerialPort* openPort(const QString& path, QSerialPort::SerialPortError* error, QString* text);
    void startSession(QSerialPort* port);
    void onPortError(QSerialPort::SerialPortError error);
    void retryOpen();
    void dropPort();
    void onReadyRead();
    void onLine(const QString& text);
    void onReport(const QString& tag, const QString& value);
    void startCall();
    void finishIdentification();
    void send(const QByteArray& command);

    QStringList ports_;
    qint32 baud_ = 115200;
    QPointer<QSerialPort> port_;
    QByteArray pending_;
    Setup setup_ = Setup::Idle;
    QTimer callGap_;
    QTimer settle_;
    QTimer retry_;
    int wanted_ = -1;  // the device open or waited for, -1 when closed
    quint32 call_ = 0;
    bool inCall_ = false;
    bool identified_ = false;
    bool numberSeen_ = false;
    bool nameSeen_ = false;
    PartyId party_;
};

}  // namespace line
