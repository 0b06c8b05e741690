#pragma once
// Plate text rules shared by the on-screen keyboard and the physical keyboard of the plate field.

#include <QString>

namespace park {

// The plate after a key press on a physical keyboard: capitals without accents and, for EU
// plates, at most 7 characters of Latin look-alike letters and digits (other letters dropped).
QString normalise_typed_plate(const QString& typed, bool euplates);

}  // namespace park
