#include "calls/Unit1.h"

#include "calls/Unit4.h"
#include "calls/logs_.h"
#include "calls/machine_settings.h"
#include "common/ini_lines.h"
#include "common/kelvotools.h"
#include "platform/line/modem_line.h"

#include <QApplication>
#include <QDir>

#include <stdexcept>

#ifndef RINGWATCH_VERSION
#define RINGWATCH_VERSION "0"
#endif

namespace {

// The line devices: only the modems the user named, never the port of this copy's serial box.
// tapi.ini is only looked at here; the window fills it in at activation as before.
QStringList line_device_ports(const QString& tapi_ini, const QString& alias) {
    QString box_port;
    try {
        const auto port =
            ini_lines::ini_lookup(tapi_ini, QStringLiteral("comdevice") + alias, QStringLiteral("port"));
        const int n = port ? whole_number_value(*port) : 0;
        if (n > 0) box_port = calls::com_port_path(tapi_ini, n);
    } catch (const std::exception&) {
        // A port setting that is no number is reported by the window's activation.
    }
    QStringList dropped;
    const QStringList ports = calls::line_modems(calls::named_modems(tapi_ini), box_port, &dropped);
    for (const QString& path : dropped)
        qWarning("ringwatch: %s is the caller-ID box's port, not a line device", qUtf8Printable(path));
    return ports;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ringwatch"));
    QApplication::setApplicationVersion(QStringLiteral(RINGWATCH_VERSION));
    // The window hides in the tray; closing the viewer or the about box then must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments().mid(1);
    const QString folder = QApplication::applicationDirPath() + QLatin1Char('/');
    line::LineDevice line(new line::ModemLineDriver(
        line_device_ports(folder + QStringLiteral("tapi.ini"), arguments.value(0))));
    Tcaller caller(arguments, folder, &line);
    Tabout about;
    TallLogs logs;
    caller.set_companions(&about, &logs);
    QObject::connect(&caller, &Tcaller::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    caller.show();
    return app.exec();
}
