#pragma once
// The interface a telephone-line backend implements, with its error codes and privileges.

#include "platform/line/party_id.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace line {

// Error codes of a line device, in the telephony numbering.
enum LineError : quint32 {
    LineOk = 0,
    LineAllocated = 0x80000001,       // the device is held by someone else
    LineBadDeviceId = 0x80000002,     // no device at that position
    LineInvalMediaMode = 0x8000002F,  // the device cannot watch calls of this kind
    LineOperationFailed = 0x80000048,
};

enum Privilege : unsigned {
    PrivilegeNone = 0,
    PrivilegeMonitor = 0x2,
    PrivilegeOwner = 0x4,
};

struct LineFailure {
    quint32 code = LineOk;
    QString text;
};

// One source of line devices. A backend only reports what it sees; LineDevice turns that into the
// events callers rely on (formatting, one event per party per call). Signals come from the thread
// the backend lives on.
class LineDriver : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // One name per device, in device-ID order (the position in the list is the device ID).
    virtual QStringList deviceNames() = 0;
    // Opens the device; an empty failure code means the device is open.
    virtual LineFailure open(int device_id, unsigned privileges) = 0;
    virtual void close() = 0;

  signals:
    void offered(quint32 call);
    void callerIdentified(quint32 call, const line::PartyId& party);
    void connectedIdentified(quint32 call, const line::PartyId& party);
    void callEnded(quint32 call);
    // The open device went away (unplugged, its driver gone); the backend waits for it to return.
    void lost(const QString& reason);
    // A lost device is open again.
    void restored();
};

}  // namespace line
