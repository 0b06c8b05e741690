#pragma once
// PartyId: what the network told about one party of a call (number, name, flags).

#include <QString>
#include <QtGlobal>

namespace line {

// Bits of PartyId::flags; the values follow the telephony convention so that callers written
// against other line layers keep their meaning.
enum PartyIdFlag : quint32 {
    PartyBlocked = 0x1,
    PartyOutOfArea = 0x2,
    PartyName = 0x4,
    PartyAddress = 0x8,  // a number is present
    PartyPartial = 0x10,
    PartyUnknown = 0x20,
    PartyUnavailable = 0x40,
};

// What the network told about one party of a call.
struct PartyId {
    QString number;  // as delivered by the backend, or masked when read from a LineDevice
    QString name;
    quint32 flags = PartyUnknown;
    bool blocked = false;
    bool outOfArea = false;
    QString date;  // report date and time when the backend has them (modems send MMDD and HHMM)
    QString time;
};

}  // namespace line
