#include <QApplication>
#include <QDir>

#include "calls/Unit1.h"
#include "calls/Unit4.h"
#include "calls/logs_.h"
#include "platform/line/modem_line.h"

#ifndef RINGWATCH_VERSION
#define RINGWATCH_VERSION "0"
#endif

namespace {

// The modems to watch: RINGWATCH_MODEMS (paths separated like PATH) or every serial device present.
QStringList modem_ports() {
    const QString listed = qEnvironmentVariable("RINGWATCH_MODEMS");
    if (!listed.isEmpty()) return listed.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    return line::ModemLineDriver::present_ports();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ringwatch"));
    QApplication::setApplicationVersion(QStringLiteral(RINGWATCH_VERSION));
    // The window hides in the tray; closing the viewer or the about box then must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);

    line::LineDevice line(new line::ModemLineDriver(modem_ports()));
    const QStringList arguments = QApplication::arguments().mid(1);
    Tcaller caller(arguments, QApplication::applicationDirPath() + QLatin1Char('/'), &line);
    Tabout about;
    TallLogs logs;
    caller.set_companions(&about, &logs);
    QObject::connect(&caller, &Tcaller::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    caller.show();
    return app.exec();
}
