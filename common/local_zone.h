#pragma once
// The machine's time zone, named once for the whole process.

namespace kelvo {

// Unless the environment names a zone, the C library looks at the machine's zone file again
// on every local date and time it converts (each list row, each tick's clock). Naming that file
// once makes those conversions free of file look-ups; the zone in force at start then holds
// until the program is started again. Call before any thread starts: it sets the environment.
void pin_local_zone();

}  // namespace kelvo
