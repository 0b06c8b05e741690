#include "common/local_zone.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace kelvo {

void pin_local_zone() {
#ifdef Q_OS_UNIX
    // A zone the installation chose (even an empty one, which means UTC) is left as it is.
    if (qEnvironmentVariableIsSet("TZ")) return;
    qputenv("TZ", QByteArray(":/etc/localtime"));
    tzset();
#endif
}

}  // namespace kelvo
