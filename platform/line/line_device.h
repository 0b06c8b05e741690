#pragma once
// LineDevice: the component a program watches a telephone line through, whatever the backend.

#include "platform/line/line_driver.h"
#include "platform/line/party_id.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace line {

// One telephone line device of a backend, as a component: pick a device by ID, open it, and get
// an offering event per new call and at most one identification event per party and call. The
// identification read through callerId() / connectedId() has its name formatted and its number
// masked. Events arrive on the thread this object lives on.
class LineDevice : public QObject {
    Q_OBJECT
  public:
    // Takes ownership of the driver.
    explicit LineDevice(LineDriver* driver, QObject* parent = nullptr);
    ~LineDevice() override;

    // Prepares the backend; the device list is read here.
    void enable();
    QStringList deviceNames() const { return names_; }

    int deviceId() const { return deviceId_; }
    // An ID outside the list keeps the current device and records LineBadDeviceId.
    void setDeviceId(int id);
    void setPrivileges(unsigned privileges) { privileges_ = privileges; }
    unsigned privileges() const { return privileges_; }

    void setActive(bool active);
    bool active() const { return active_; }

    quint32 lastError() const { return error_.code; }
    QString lastErrorText() const { return error_.text; }

    const PartyId& callerId() const { return caller_; }
    const PartyId& connectedId() const { return connected_; }

  signals:
    void offering(quint32 call);
    void callerIdReceived();
    void connectedIdReceived();
    // The open device went away; it stays chosen and is opened again when it returns, which
    // deviceRestored() tells.
    void deviceLost(const QString& reason);
    void deviceRestored();

  private:
    void beginCall(quint32 call);
    void onCaller(quint32 call, const PartyId& party);
    void onConnected(quint32 call, const PartyId& party);

    LineDriver* driver_;
    QStringList names_;
    int deviceId_ = 0;
    unsigned privileges_ = PrivilegeNone;
    bool active_ = false;
    LineFailure error_;
    quint32 call_ = 0;
    bool inCall_ = false;
    bool callerRaised_ = false;
    bool connectedRaised_ = false;
    PartyId caller_;
    PartyId connected_;
};

}  // namespace line
