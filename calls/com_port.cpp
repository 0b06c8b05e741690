/*
 * Turns a serial port number into a device path; a pattern of "/tmp/pty%1" and n = 3 give
 * "/tmp/pty3".
 */
#include "calls/com_port.h"

#include <QtGlobal>

namespace calls {

QString com_port_path(int n) {
    const QString pattern = qEnvironmentVariable("RINGWATCH_COM_DEVICE");
    if (!pattern.isEmpty()) return QString(pattern).replace(QLatin1String("%1"), QString::number(n));
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(n);
#else
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

}  // namespace calls
