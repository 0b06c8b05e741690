/*
 * Turns the text a caller-ID modem sends into call events. Bytes from the open port are cut into
 * lines, which advance the modem setup, fill in party_ for the current call or start a new call.
 * Three timers supply what the modem does not say: that a call is over, that no more report lines
 * are coming, and when to try a lost port again. wanted_ stays set when port_ is dropped after a
 * loss, and retry_open() relies on that.
 */
#include "platform/line/modem_line.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace line {

ModemLineDriver::ModemLineDriver(QStringList ports, QObject* parent)
    : LineDriver(parent), ports_(std::move(ports)) {
    // Rings come about every six seconds; a longer pause means the caller gave up.
    call_gap_.setInterval(8000);
    call_gap_.setSingleShot(true);
    // The identification is flushed while in_call_ is still set, since finish_identification()
    // does nothing outside a call. With the default gap, rings at 0 s and 6 s and nothing after
    // them end the call at 14 s.
    connect(&call_gap_, &QTimer::timeout, this, [this] {
        finish_identification();
        in_call_ = false;
        emit call_ended(call_);
    });
    settle_.setInterval(1500);
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &ModemLineDriver::finish_identification);
    // Looking for an unplugged modem costs one open attempt per interval.
    retry_.setInterval(2000);
    connect(&retry_, &QTimer::timeout, this, &ModemLineDriver::retry_open);
}

QStringList ModemLineDriver::device_names() {
    QStringList names;
    for (const QString& path : ports_) {
        // A port the system does not list still gets a name, because leaving it out would shift
        // the device IDs of the ports after it.
        const QSerialPortInfo info(path);
        const QString description = info.isNull() ? QString() : info.description();
        names << (description.isEmpty() ? QStringLiteral("Modem on %1").arg(path)
                                        : QStringLiteral("%1 (%2)").arg(description, path));
    }
    return names;
}

QSerialPort* ModemLineDriver::open_port(const QString& path, QSerialPort::SerialPortError* error,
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

void ModemLineDriver::start_session(QSerialPort* port) {
    port_ = port;
    connect(port, &QSerialPort::readyRead, this, &ModemLineDriver::on_ready_read);
    connect(port, &QSerialPort::errorOccurred, this, &ModemLineDriver::on_port_error);
    setup_ = Setup::AskedVcid;
    send("AT+VCID=1\r");
}

LineFailure ModemLineDriver::open(int device_id, unsigned) {
    close();
    if (device_id < 0 || device_id >= ports_.size())
        return {LineBadDeviceId, QStringLiteral("There is no line device with ID %1.").arg(device_id)};
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString text;
    QSerialPort* port = open_port(ports_.at(device_id), &error, &text);
    if (!port) {
        LineFailure failure{LineOperationFailed, text};
        if (error == QSerialPort::DeviceNotFoundError) failure.code = LineBadDeviceId;
        if (error == QSerialPort::PermissionError) failure.code = LineAllocated;
        return failure;
    }
    // Set only after success: a failed open leaves wanted_ at the -1 from close(), so no retry
    // begins for it.
    wanted_ = device_id;
    start_session(port);
    return {};
}

// The order matters here. The reason is read while port_ is still set; drop_port() leaves the call
// fields alone, so a half-collected identification and then call_ended can still go out; and
// retry_ starts before lost is emitted, so a listener that calls close() also stops the retries.
void ModemLineDriver::on_port_error(QSerialPort::SerialPortError error) {
    // A device that went away fails every read at once, again and again: polling it would spin.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
    if (!port_) return;
    const QString reason = QStringLiteral("%1 was lost: %2").arg(ports_.value(wanted_), port_->errorString());
    drop_port();
    finish_identification();
    if (in_call_) {
        in_call_ = false;
        emit call_ended(call_);
    }
    retry_.start();
    emit lost(reason);
}

void ModemLineDriver::retry_open() {
    if (wanted_ < 0 || port_) {
        retry_.stop();
        return;
    }
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString text;
    QSerialPort* port = open_port(ports_.at(wanted_), &error, &text);
    if (!port) return;  // still away; the loss was reported once
    retry_.stop();
    start_session(port);
    emit restored();
}

void ModemLineDriver::drop_port() {
    call_gap_.stop();
    settle_.stop();
    if (QSerialPort* port = port_.data()) {
        // A handler of our own event may close the line while the port is still inside its
        // readyRead: the port object is let go only once that has returned.
        port->disconnect(this);
        port->close();
        port->deleteLater();
        port_ = nullptr;
    }
    // Half a line from the old port must not be joined to the first bytes of the next one.
    pending_.clear();
    setup_ = Setup::Idle;
}

void ModemLineDriver::close() {
    retry_.stop();
    wanted_ = -1;
    drop_port();
    in_call_ = false;
}

void ModemLineDriver::send(const QByteArray& command) {
    if (port_) port_->write(command);
}

void ModemLineDriver::on_ready_read() {
    pending_ += port_->readAll();
    // Each pass searches from the start of pending_, as on_line() may reach a listener that closes
    // the line and empties the buffer. For "RING\r\nNM" the first pass yields RING, the second an
    // empty text that is skipped, and NM waits for more bytes.
    for (;;) {
        const auto end =
            std::find_if(pending_.begin(), pending_.end(), [](char c) { return c == '\r' || c == '\n'; });
        if (end == pending_.end()) break;
        const qsizetype length = end - pending_.begin();
        const QString text = QString::fromLatin1(pending_.left(length)).trimmed();
        pending_.remove(0, length + 1);
        if (!text.isEmpty()) on_line(text);
    }
}

void ModemLineDriver::on_line(const QString& text) {
    // Result codes return before finish_identification() below, so an OK between report lines does
    // not cut an identification short. When the second command is refused too, setup still ends in
    // Done and RING goes on offering calls.
    if (text == QLatin1String("OK") || text == QLatin1String("ERROR")) {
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
        on_report(match.captured(1), match.captured(2).trimmed());
        return;
    }
    // Anything else closes an identification in progress.
    finish_identification();
    if (text == QLatin1String("RING")) {
        if (!in_call_) {
            start_call();
            emit offered(call_);
        }
        call_gap_.start();
    }
}

void ModemLineDriver::start_call() {
    ++call_;
    in_call_ = true;
    identified_ = false;
    number_seen_ = false;
    name_seen_ = false;
    party_ = PartyId{};
    // A new PartyId carries PartyUnknown; zero lets finish_identification() see that no report
    // line set a flag.
    party_.flags = 0;
}

// Collects one report line into party_. The first NMBR and the first NAME count, while a later
// DATE or TIME overwrites the earlier one. NMBR=P with NAME=DOE gives flags 0x1 | 0x4 = 0x5. If no
// NAME comes, settle_ runs out 1500 ms (by default) after the last accepted line and the number
// goes out alone.
void ModemLineDriver::on_report(const QString& tag, const QString& value) {
    if (!in_call_) {
        // Some networks send the identification before the first ring.
        start_call();
        emit offered(call_);
    }
    call_gap_.start();
    if (identified_) return;
    if (tag == QLatin1String("DATE")) {
        party_.date = value;
    } else if (tag == QLatin1String("TIME")) {
        party_.time = value;
    } else if (tag == QLatin1String("NMBR")) {
        if (number_seen_) return;
        number_seen_ = true;
        if (value == QLatin1String("P")) {
            party_.blocked = true;
            party_.flags |= PartyBlocked;
        } else if (value == QLatin1String("O")) {
            party_.out_of_area = true;
            party_.flags |= PartyOutOfArea;
        } else if (!value.isEmpty()) {
            party_.number = value;
            party_.flags |= PartyAddress;
        }
    } else {
        if (name_seen_) return;
        name_seen_ = true;
        // "P" and "O" say the name is withheld or unavailable, not that it is "P" or "O".
        if (!value.isEmpty() && value != QLatin1String("P") && value != QLatin1String("O")) {
            party_.name = value;
            party_.flags |= PartyName;
        }
    }
    if (number_seen_ && name_seen_)
        finish_identification();
    else
        settle_.start();
}

// Does nothing once the call is identified or while only DATE and TIME have come, so several paths
// can call it freely. identified_ is set before the signal, which keeps it to one per call. An
// empty NMBR with NAME=P leaves flags at 0 and goes out as PartyUnavailable.
void ModemLineDriver::finish_identification() {
    settle_.stop();
    if (!in_call_ || identified_ || !(number_seen_ || name_seen_)) return;
    identified_ = true;
    if (party_.flags == 0) party_.flags = PartyUnavailable;
    emit caller_identified(call_, party_);
}

}  // namespace line
