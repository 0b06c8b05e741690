#pragma once

#include <QString>

namespace calls {

// The device behind serial port "COM" + n: /dev/ttyS(n-1) on Linux. RINGWATCH_COM_DEVICE, when
// set, is used instead with "%1" replaced by n (tests point it at their ptys).
QString com_port_path(int n);

}  // namespace calls
