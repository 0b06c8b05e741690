#include "platform/beep/beep.h"

#include <cstdlib>
#include <string>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace beep {

bool tone(int hertz, int milliseconds) {
    if (hertz <= 0 || milliseconds <= 0) return false;
#if defined(__linux__)
    // KDMKTONE starts the tone and a kernel timer ends it, so nothing here waits.
    constexpr long kClockHz = 1193180;
    // ORNIS_SPEAKER_DEVICE names the one console to use (a machine whose console tone nobody
    // hears names none that works, e.g. /dev/null).
    std::vector<std::string> devices{"/dev/console", "/dev/tty0"};
    if (const char* chosen = std::getenv("ORNIS_SPEAKER_DEVICE")) devices = {chosen};
    for (const std::string& device : devices) {
        const int fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const unsigned long arg = (static_cast<unsigned long>(milliseconds & 0xffff) << 16) |
                                  static_cast<unsigned long>(kClockHz / hertz);
        const bool ok = ::ioctl(fd, KDMKTONE, arg) == 0;
        ::close(fd);
        if (ok) return true;
    }
#endif
    return false;
}

}  // namespace beep
