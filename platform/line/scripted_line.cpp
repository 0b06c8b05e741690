/*
 * Answers opens from the scripted names and failures, and counts the opens and closes that took
 * effect.
 */
#include "platform/line/scripted_line.h"

namespace line {

ScriptedLineDriver::ScriptedLineDriver(QStringList names, QObject* parent)
    : LineDriver(parent), names_(std::move(names)) {}

LineFailure ScriptedLineDriver::open(int device_id, unsigned privileges) {
    // Stored before the checks, so a refused open shows its privileges too.
    privileges_ = privileges;
    if (device_id < 0 || device_id >= names_.size())
        return {LineBadDeviceId, QStringLiteral("There is no line device with ID %1.").arg(device_id)};
    if (failures_.contains(device_id)) return failures_.value(device_id);
    openDevice_ = device_id;
    ++openCount_;
    return {};
}

void ScriptedLineDriver::close() {
    // A close with nothing open is not counted.
    if (openDevice_ >= 0) ++closeCount_;
    openDevice_ = -1;
}

}  // namespace line
