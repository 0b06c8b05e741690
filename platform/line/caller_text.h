#pragma once
// How a caller's name and number are shown: name capitalised, number laid into a mask.

#include <QString>

namespace line {

// "CITY TAXI" -> "City Taxi": lower case, then a capital at the start and after every blank.
QString formatName(const QString& name);

// Lays the number into the mask "000-000-0000" (the mask's dashes are added, an unfilled position
// shows "*"). Characters beyond the mask's ten places are kept after it rather than dropped, so
// that no digit of a long number is lost.
QString maskNumber(const QString& number);

}  // namespace line
