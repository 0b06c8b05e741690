#include "platform/beep/beep.h"

#include <initializer_list>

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
    for (const char* device : {"/dev/console", "/dev/tty0"}) {
        const int fd = ::open(device, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
