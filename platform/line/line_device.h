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
// identification read through caller_id() / connected_id() has its name formatted and its number
// masked. Events arrive on the thread this object lives on.
class LineDevice : public QObject {
    Q_OBJECT
  public:
    // Takes ownership of the driver.
    explicit LineDevice(LineDriver* driver, QObject* parent = nullptr);
    ~LineDevice() override;

    // Prepares the backend; the device list is read here.
    void enable();
    QStringList device_names() const { return names_; }

    int device_id() const { return device_id_; }
    // An ID outside the list keeps the current device and records LineBadDeviceId.
    void set_device_id(int id);
    void set_privileges(unsigned privileges) { privileges_ = privileges; }
    unsigned privileges() const { return privileges_; }

    void set_active(bool active);
    bool active() const { return active_; }

    quint32 last_error() const { return error_.code; }
    QString last_error_text() const { return error_.text; }

    const PartyId& caller_id() const { return caller_; }
    const PartyId& connected_id() const { return connected_; }

  signals:
    void offering(quint32 call);
    void caller_id_received();
    void connected_id_received();
    // The open device went away; it stays chosen and is opened again when it returns, which
    // device_restored() tells.
    void device_lost(const QString& reason);
    void device_restored();

  private:
    void begin_call(quint32 call);
    void on_caller(quint32 call, const PartyId& party);
    void on_connected(quint32 call, const PartyId& party);

    LineDriver* driver_;
    QStringList names_;
    int device_id_ = 0;
    unsigned privileges_ = PrivilegeNone;
    bool active_ = false;
    LineFailure error_;
    quint32 call_ = 0;
    bool in_call_ = false;
    bool caller_raised_ = false;
    bool connected_raised_ = false;
    PartyId caller_;
    PartyId connected_;
};

}  // namespace line
