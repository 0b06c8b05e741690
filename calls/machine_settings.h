#pragma once
// The machine-wide keys of tapi.ini: which modems are lines, which device is each "COM" port,
// and the code page.

#include <QString>
#include <QStringList>

namespace calls {

// Settings of this machine, shared by every copy of the program: section "machine" of tapi.ini.
//   modems=/dev/ttyACM0, /dev/ttyUSB1   the caller-ID modems that are line devices, in device-ID
//                                       order; none when the key is missing
//   com1=/dev/ttyUSB0                   the device behind serial port "COM" + n; /dev/ttyS(n-1)
//                                       when the key is missing
//   codepage=1253                       the 8-bit code page of the box and the call log
// The program never writes these keys, so a first start leaves tapi.ini as it always was. The
// environment variables RINGWATCH_MODEMS (paths separated like PATH) and RINGWATCH_COM_DEVICE
// ("%1" stands for n) take precedence when set.
QString machine_section();

// The modems named as line devices; an empty list when none is named.
QStringList named_modems(const QString& tapi_ini);

// The device behind "COM" + n.
QString com_port_path(const QString& tapi_ini, int n);

// The code page's name as written ("1253" when the key is missing or empty).
QString code_page_setting(const QString& tapi_ini);

// The named modems less any that is the same device as the serial box's port (symbolic links
// followed), so the line and the box never open one port. The ports taken out go to *dropped.
QStringList line_modems(const QStringList& named, const QString& box_port, QStringList* dropped);

}  // namespace calls
