#pragma once
// A short tone on the computer's speaker. Where the process may not use the console's tone
// generator (no console, no permission) it stays silent: a tone is a courtesy, never a failure.

namespace beep {

// Starts a tone of `hertz` for `milliseconds` and returns at once; true when it sounded.
bool tone(int hertz, int milliseconds);

}  // namespace beep
