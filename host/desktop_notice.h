#pragma once
// Notices that a session's code shows on the server's desktop: the box is shown on the window
// thread and the calling session waits until it is closed.

#include <QString>

namespace host {

void install_desktop_notice();
// Releases sessions still waiting on a notice; called before the server stops.
void release_desktop_notices();

}  // namespace host
