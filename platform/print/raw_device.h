#pragma once
// Raw output to a printer device: bytes go to the device file as they are, with no driver.

#include <QByteArray>
#include <QString>

#include <chrono>

namespace print {

// The device of parallel port "LPT" + n: /dev/lp(n-1). The environment can point a port
// elsewhere (a USB printer's /dev/usb/lp0, a file or FIFO for tests): ORNIS_LPT<n>_DEVICE for
// that port, else ORNIS_LPT_DEVICE for every port. Empty when n names no port (0 or less).
QString parallelPortDevice(int n);

// Opens the existing device (or file) for writing, writes all the bytes and closes it; a
// regular file is appended to. Never blocks past the deadline: a device that cannot be opened
// or takes nothing (out of paper, offline, a FIFO nobody reads) by then is an error. Callers
// that share a device keep their bytes apart themselves (see print_line.h).
// Throws std::runtime_error with the system's reason on failure.
void writeDevice(const QString& path, const QByteArray& bytes,
                 std::chrono::steady_clock::time_point deadline);

}  // namespace print
