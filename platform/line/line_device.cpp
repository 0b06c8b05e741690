/*
 * Stands between a line driver and its listeners, turning driver signals into call events with at
 * most one caller and one connected identification per call. enable() fetches the device names,
 * set_device_id() picks one, and set_active() opens or closes it. Identifications pass through
 * begin_call, which clears the state for a new call, then a filter, then formatting for display.
 */
#include "platform/line/line_device.h"

#include "platform/line/caller_text.h"

namespace line {

namespace {

PartyId presented(const PartyId& raw) {
    PartyId party = raw;
    party.name = format_name(raw.name);
    party.number = mask_number(raw.number);
    return party;
}

// An identification that says only "unknown" or "unavailable" carries nothing worth an event.
bool worth_raising(const PartyId& party) {
    if (party.blocked || party.out_of_area) return true;
    if (party.flags & (PartyAddress | PartyName | PartyBlocked | PartyOutOfArea)) return true;
    // A party with no flags set at all passes too.
    return (party.flags & (PartyUnknown | PartyUnavailable)) == 0;
}

}  // namespace

LineDevice::LineDevice(LineDriver* driver, QObject* parent) : QObject(parent), driver_(driver) {
    // As a child object the driver is deleted only after the destructor body has run, so close()
    // there still has a live driver.
    driver_->setParent(this);
    connect(driver_, &LineDriver::offered, this, [this](quint32 call) {
        // Runs before the signal, so listeners don't meet the previous call's parties.
        begin_call(call);
        emit offering(call);
    });
    connect(driver_, &LineDriver::caller_identified, this, &LineDevice::on_caller);
    connect(driver_, &LineDriver::connected_identified, this, &LineDevice::on_connected);
    connect(driver_, &LineDriver::call_ended, this, [this](quint32 call) {
        // The end of some other call must not close the current one.
        if (call == call_) in_call_ = false;
    });
    connect(driver_, &LineDriver::lost, this, [this](const QString& reason) {
        // active_ stays set, so a later deactivation still closes the driver.
        in_call_ = false;
        emit device_lost(reason);
    });
    connect(driver_, &LineDriver::restored, this, &LineDevice::device_restored);
}

LineDevice::~LineDevice() {
    if (active_) driver_->close();
}

void LineDevice::enable() {
    names_ = driver_->device_names();
}

// Ids index the names that enable() fetched. A bad id sets error_ and leaves the earlier choice in
// place.
void LineDevice::set_device_id(int id) {
    if (id < 0 || id >= names_.size()) {
        error_ = {LineBadDeviceId, QStringLiteral("There is no line device with ID %1.").arg(id)};
        return;
    }
    device_id_ = id;
}

void LineDevice::set_active(bool active) {
    // Repeating the current state does nothing, so the driver isn't opened twice.
    if (active == active_) return;
    if (!active) {
        driver_->close();
        active_ = false;
        in_call_ = false;
        return;
    }
    if (names_.isEmpty()) {
        error_ = {LineBadDeviceId, QStringLiteral("There are no line devices.")};
        return;
    }
    // Checked again because enable() may have fetched a shorter list since the id was chosen.
    if (device_id_ < 0 || device_id_ >= names_.size()) {
        error_ = {LineBadDeviceId, QStringLiteral("There is no line device with ID %1.").arg(device_id_)};
        return;
    }
    error_ = driver_->open(device_id_, privileges_);
    active_ = (error_.code == LineOk);
    in_call_ = false;
}

// Whichever signal names a call first starts it. If the identification comes before the offer, the
// later offer of the same call returns here and does not wipe it.
void LineDevice::begin_call(quint32 call) {
    if (in_call_ && call == call_) return;
    call_ = call;
    in_call_ = true;
    caller_raised_ = false;
    connected_raised_ = false;
    caller_ = PartyId{};
    connected_ = PartyId{};
}

void LineDevice::on_caller(quint32 call, const PartyId& party) {
    begin_call(call);
    // A filtered identification doesn't set caller_raised_, so a better one for the same call can
    // still be raised.
    if (caller_raised_ || !worth_raising(party)) return;
    caller_ = presented(party);
    caller_raised_ = true;
    emit caller_id_received();
}

// Has its own raised flag, so it neither blocks nor waits for the caller's identification.
void LineDevice::on_connected(quint32 call, const PartyId& party) {
    begin_call(call);
    if (connected_raised_ || !worth_raising(party)) return;
    connected_ = presented(party);
    connected_raised_ = true;
    emit connected_id_received();
}

}  // namespace line
