// The arrival and departure tones: on the server's speaker for a page on the server itself, when
// the process may use that speaker; otherwise in the page that registered the car.

#include "park/Unit2.h"

#include "platform/beep/beep.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace park {

namespace {

// Whether the browser runs on this machine, where the server's speaker can be heard.
bool on_this_machine(const QString& clientAddress) {
    QHostAddress client(clientAddress);
    if (client.isNull()) return false;
    if (client.isLoopback()) return true;
    const auto same = QHostAddress::ConvertV4MappedToIPv4 | QHostAddress::ConvertLocalHost;
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        if (own.isEqual(client, same)) return true;
    return false;
}

}  // namespace

void Tmainpark::sound_tone(int hertz, int milliseconds) {
    // A service may not use the speaker, and a kiosk elsewhere on the LAN would not hear it.
    if (on_this_machine(clientAddress()) && beep::tone(hertz, milliseconds)) return;
    playTone(hertz, milliseconds);
}

}  // namespace park
