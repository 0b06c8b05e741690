/*
 * Relays a driver's signals as events, keeping the state of one call so that each party is
 * identified at most once in it. Offered calls and identifications first pass through beginCall(),
 * which clears the previous call's parties when the call is new. enable() must come before
 * setDeviceId() and setActive(true), as both check against the list it reads.
 */
#include "platform/line/line_device.h"

#include "platform/line/caller_text.h"

namespace line {

namespace {

PartyId presented(const PartyId& raw) {
    PartyId party = raw;
    party.name = formatName(raw.name);
    party.number = maskNumber(raw.number);
    return party;
}

// An identification that says only "unknown" or "unavailable" carries nothing worth an event.
bool worthRaising(const PartyId& party) {
    // A withheld or out-of-area number is news in itself, even with no flag set. After that any
    // known part is enough: a name together with PartyUnavailable still counts, while
    // PartyUnavailable alone does not.
    if (party.blocked || party.outOfArea) return true;
    if (party.flags & (PartyAddress | PartyName | PartyBlocked | PartyOutOfArea)) return true;
    return (party.flags & (PartyUnknown | PartyUnavailable)) == 0;
}

}  // namespace

LineDevice::LineDevice(LineDriver* driver, QObject* parent) : QObject(parent), driver_(driver) {
    driver_->setParent(this);
    connect(driver_, &LineDriver::offered, this, [this](quint32 call) {
        beginCall(call);
        emit offering(call);
    });
    connect(driver_, &LineDriver::callerIdentified, this, &LineDevice::onCaller);
    connect(driver_, &LineDriver::connectedIdentified, this, &LineDevice::onConnected);
    connect(driver_, &LineDriver::callEnded, this, [this](quint32 call) {
        // A late end of an earlier call must not close the current one.
        if (call == call_) inCall_ = false;
    });
    connect(driver_, &LineDriver::lost, this, [this](const QString& reason) {
        // active_ stays true, so a later setActive(false) still reaches close() and can stop the
        // driver waiting for the device.
        inCall_ = false;
        emit deviceLost(reason);
    });
    connect(driver_, &LineDriver::restored, this, &LineDevice::deviceRestored);
}

LineDevice::~LineDevice() {
    if (active_) driver_->close();
}

void LineDevice::enable() {
    names_ = driver_->deviceNames();
}

void LineDevice::setDeviceId(int id) {
    if (id < 0 || id >= names_.size()) {
        error_ = {LineBadDeviceId, QStringLiteral("There is no line device with ID %1.").arg(id)};
        return;
    }
    deviceId_ = id;
}

void LineDevice::setActive(bool active) {
    if (active == active_) return;
    if (!active) {
        driver_->close();
        active_ = false;
        inCall_ = false;
        return;
    }
    if (names_.isEmpty()) {
        error_ = {LineBadDeviceId, QStringLiteral("There are no line devices.")};
        return;
    }
    if (deviceId_ < 0 || deviceId_ >= names_.size()) {
        error_ = {LineBadDeviceId, QStringLiteral("There is no line device with ID %1.").arg(deviceId_)};
        return;
    }
    error_ = driver_->open(deviceId_, privileges_);
    active_ = (error_.code == LineOk);
    inCall_ = false;
}

void LineDevice::beginCall(quint32 call) {
    // An identification may arrive before the call is offered; whichever comes first starts the
    // call, and the other must not wipe what is stored.
    if (inCall_ && call == call_) return;
    call_ = call;
    inCall_ = true;
    callerRaised_ = false;
    connectedRaised_ = false;
    caller_ = PartyId{};
    connected_ = PartyId{};
}

void LineDevice::onCaller(quint32 call, const PartyId& party) {
    beginCall(call);
    // An unusable report leaves callerRaised_ unset, so a better one for the same call can still
    // be raised.
    if (callerRaised_ || !worthRaising(party)) return;
    caller_ = presented(party);
    callerRaised_ = true;
    emit callerIdReceived();
}

void LineDevice::onConnected(quint32 call, const PartyId& party) {
    beginCall(call);
    if (connectedRaised_ || !worthRaising(party)) return;
    connected_ = presented(party);
    connectedRaised_ = true;
    emit connectedIdReceived();
}

}  // namespace line
