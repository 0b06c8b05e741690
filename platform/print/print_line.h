#pragma once
// Printing off the caller's thread. Each printing target (a device, the system printers) has a
// line of its own: its jobs run one after another on a thread that belongs to that line, so
// bytes and pages of two callers never mix, no caller holds a lock while a printer is slow, and
// a target that takes nothing holds up only its own jobs.

#include <QString>

#include <chrono>
#include <functional>

namespace print {

using Deadline = std::chrono::steady_clock::time_point;

// Runs job on the line of `target` and waits for it until the deadline; the job is given the
// same deadline for its own waits. Rethrows what the job throws. Throws std::runtime_error when
// the job has not started within startWithin (it is then dropped: a target that takes nothing
// holds up one caller at a time, not everyone queued behind it) or has not finished by the
// deadline (it ends on its own; its outcome is no longer reported).
void runInLine(const QString& target, const std::function<void(Deadline)>& job, Deadline deadline,
               std::chrono::milliseconds startWithin);

}  // namespace print
