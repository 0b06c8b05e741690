/*
 * Watches calls on serial modems by reading their text lines and turning rings and caller reports
 * into signals. Bytes go from onReadyRead() to onLine(), which handles command replies itself,
 * passes tagged fields to onReport() and takes RING as a sign that the call goes on. Fields gather
 * in party_ until finishIdentification() sends them, once per call. A call ends by silence,
 * through callGap_, or when the port is lost. wanted_ keeps the chosen device through a loss so
 * that retryOpen() can open it again, and close() resets it.
 */
#include "platform/line/modem_line.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace line {

ModemLineDriver::ModemLineDriver(QStringList ports, QObject* parent)
    : LineDriver(parent), ports_(std::move(ports)) {
    // Rings come about every six seconds; a longer pause means the caller gave up.
    callGap_.setInterval(8000);
    callGap_.setSingleShot(true);
    connect(&callGap_, &QTimer::timeout, this, [this] {
        // The identification goes out first, since finishIdentification() sends nothing once
        // inCall_ is false.
        finishIdentification();
        inCall_ = false;
        emit callEnded(call_);
    });
    // A modem may send only a number or only a name; this pause after the last field ends the wait
    // for the other.
    settle_.setInterval(1500);
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &ModemLineDriver::finishIdentification);
    // Looking for an unplugged modem costs one open attempt per interval.
    retry_.setInterval(2000);
    connect(&retry_, &QTimer::timeout, this, &ModemLineDriver::retryOpen);
}

QStringList ModemLineDriver::deviceNames() {
    QStringList names;
    // Each configured port gets an entry, present or not, so positions keep matching the IDs that
    // open() uses as indexes.
    for (const QString& path : ports_) {
        const QSerialPortInfo info(path);
        const QString description = info.isNull() ? QString() : info.description();
        names << (description.isEmpty() ? QStringLiteral("Modem on %1").arg(path)
                                        : QStringLiteral("%1 (%2)").arg(description, path));
    }
    return names;
}

QSerialPort* ModemLineDriver::openPort(const QString& path, QSerialPort::SerialPortError* error,
                                       QString* text) {
    auto* port = new QSerialPort(path, this);
    port->setBaudRate(baud_);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        *error = port->error();
        *text = QStringLiteral("Cannot open %1: %2").arg(path, port->errorString());
        delete port;
        return nullptr;
    }
    // A modem ignores commands while DTR is low; a pty cannot set it, which is harmless.
    port->setDataTerminalReady(true);
    port->clearError();
    return port;
}

// The port is already open when its signals are connected, so errors of a failed attempt reach
// only openPort()'s caller and not onPortError().
void ModemLineDriver::startSession(QSerialPort* port) {
    port_ = port;
    connect(port, &QSerialPort::readyRead, this, &ModemLineDriver::onReadyRead);
    connect(port, &QSerialPort::errorOccurred, this, &ModemLineDriver::onPortError);
    setup_ = Setup::AskedVcid;
    send("AT+VCID=1\r");
}

LineFailure ModemLineDriver::open(int device_id, unsigned) {
    // Whatever was open goes first; wanted_ is set again only on success, so a failed open starts
    // no retries.
    close();
    if (device_id < 0 || device_id >= ports_.size())
        return {LineBadDeviceId, QStringLiteral("There is no line device with ID %1.").arg(device_id)};
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString text;
    QSerialPort* port = openPort(ports_.at(device_id), &error, &text);
    if (!port) {
        LineFailure failure{LineOperationFailed, text};
        if (error == QSerialPort::DeviceNotFoundError) failure.code = LineBadDeviceId;
        if (error == QSerialPort::PermissionError) failure.code = LineAllocated;
        return failure;
    }
    wanted_ = device_id;
    startSession(port);
    return {};
}

void ModemLineDriver::onPortError(QSerialPort::SerialPortError error) {
    // A device that went away fails every read at once, again and again: polling it would spin.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
    if (!port_) return;
    // Built before dropPort(), which clears port_ and with it the error text.
    const QString reason = QStringLiteral("%1 was lost: %2").arg(ports_.value(wanted_), port_->errorString());
    dropPort();
    finishIdentification();
    if (inCall_) {
        inCall_ = false;
        emit callEnded(call_);
    }
    retry_.start();
    emit lost(reason);
}

void ModemLineDriver::retryOpen() {
    // A handler of the signals sent by onPortError() may have closed the line, or opened it again,
    // before the timer was started.
    if (wanted_ < 0 || port_) {
        retry_.stop();
        return;
    }
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString text;
    QSerialPort* port = openPort(ports_.at(wanted_), &error, &text);
    if (!port) return;  // still away; the loss was reported once
    retry_.stop();
    startSession(port);
    emit restored();
}

void ModemLineDriver::dropPort() {
    callGap_.stop();
    settle_.stop();
    if (QSerialPort* port = port_.data()) {
        // A handler of our own event may close the line while the port is still inside its
        // readyRead: the port object is let go only once that has returned.
        port->disconnect(this);
        port->close();
        port->deleteLater();
        port_ = nullptr;
    }
    // Half a line from the old session must not be joined to the first bytes of the next one.
    pending_.clear();
    setup_ = Setup::Idle;
}

// Sends no callEnded for a call in progress. call_ is not reset, so call numbers go on counting
// after a reopen.
void ModemLineDriver::close() {
    retry_.stop();
    wanted_ = -1;
    dropPort();
    inCall_ = false;
}

void ModemLineDriver::send(const QByteArray& command) {
    if (port_) port_->write(command);
}

void ModemLineDriver::onReadyRead() {
    pending_ += port_->readAll();
    for (;;) {
        // Either character ends a line, so RING followed by CR and LF gives RING and an empty
        // piece that is skipped; an unfinished tail waits for more bytes.
        const auto end =
            std::find_if(pending_.begin(), pending_.end(), [](char c) { return c == '\r' || c == '\n'; });
        if (end == pending_.end()) break;
        const qsizetype length = end - pending_.begin();
        const QString text = QString::fromLatin1(pending_.left(length)).trimmed();
        // Removed before onLine(), whose signals may lead to close() and so empty pending_.
        pending_.remove(0, length + 1);
        if (!text.isEmpty()) onLine(text);
    }
}

void ModemLineDriver::onLine(const QString& text) {
    if (text == QLatin1String("OK") || text == QLatin1String("ERROR")) {
        // ERROR to the first command tries the other one; ERROR to that one ends the setup just as
        // OK does. Both replies return early, so they do not close an identification in progress.
        if (text == QLatin1String("ERROR") && setup_ == Setup::AskedVcid) {
            setup_ = Setup::AskedCid;
            send("AT#CID=1\r");
        } else if (setup_ == Setup::AskedVcid || setup_ == Setup::AskedCid) {
            setup_ = Setup::Done;
        }
        return;
    }
    if (text.startsWith(QLatin1String("AT"), Qt::CaseInsensitive)) return;  // our own command echoed

    static const QRegularExpression report(QStringLiteral("^(DATE|TIME|NMBR|NAME)\\s*=\\s*(.*)$"));
    const auto match = report.match(text);
    if (match.hasMatch()) {
        onReport(match.captured(1), match.captured(2).trimmed());
        return;
    }
    // Anything else closes an identification in progress.
    finishIdentification();
    if (text == QLatin1String("RING")) {
        // Later rings, and a first ring after an early identification, belong to the call already
        // offered and only prolong it.
        if (!inCall_) {
            startCall();
            emit offered(call_);
        }
        callGap_.start();
    }
}

void ModemLineDriver::startCall() {
    ++call_;
    inCall_ = true;
    identified_ = false;
    numberSeen_ = false;
    nameSeen_ = false;
    party_ = PartyId{};
    party_.flags = 0;
}

void ModemLineDriver::onReport(const QString& tag, const QString& value) {
    if (!inCall_) {
        // Some networks send the identification before the first ring.
        startCall();
        emit offered(call_);
    }
    callGap_.start();
    // Once sent, the identification is fixed; later fields only keep the call alive.
    if (identified_) return;
    if (tag == QLatin1String("DATE")) {
        party_.date = value;
    } else if (tag == QLatin1String("TIME")) {
        party_.time = value;
    } else if (tag == QLatin1String("NMBR")) {
        if (numberSeen_) return;
        numberSeen_ = true;
        if (value == QLatin1String("P")) {
            party_.blocked = true;
            party_.flags |= PartyBlocked;
        } else if (value == QLatin1String("O")) {
            party_.outOfArea = true;
            party_.flags |= PartyOutOfArea;
        } else if (!value.isEmpty()) {
            party_.number = value;
            party_.flags |= PartyAddress;
        }
    } else {
        if (nameSeen_) return;
        nameSeen_ = true;
        // "P" and "O" say the name is withheld or unavailable, not that it is "P" or "O".
        if (!value.isEmpty() && value != QLatin1String("P") && value != QLatin1String("O")) {
            party_.name = value;
            party_.flags |= PartyName;
        }
    }
    if (numberSeen_ && nameSeen_)
        finishIdentification();
    else
        settle_.start();
}

void ModemLineDriver::finishIdentification() {
    settle_.stop();
    // A date or time alone is not enough to send.
    if (!inCall_ || identified_ || !(numberSeen_ || nameSeen_)) return;
    identified_ = true;
    // An empty number with a name of "O" leaves no flags. Marked unavailable, it is dropped by
    // LineDevice, whereas zero flags would be raised as an event.
    if (party_.flags == 0) party_.flags = PartyUnavailable;
    emit callerIdentified(call_, party_);
}

}  // namespace line
