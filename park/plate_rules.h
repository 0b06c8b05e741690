#pragma once
// Plate and position text rules shared by the on-screen keyboard, the physical keyboard of the
// plate field, the cameras and the check of a plate.

#include <QString>

namespace park {

// The plate after a key press on a physical keyboard: capitals without accents and, for EU
// plates, at most 7 characters of Latin look-alike letters and digits (other letters dropped).
QString normalise_typed_plate(const QString& typed, bool euplates);

// The plate as the kiosk stores and looks it up, whatever way it reached the server (keys, paste,
// a crafted request): the same rules as typing, without cutting it short, so that a plate of the
// wrong length is refused rather than quietly shortened.
QString normalise_plate(const QString& text, bool euplates);
// Whether a normalised plate holds only what a plate may: capitals, digits and punctuation (Latin
// capitals for EU plates). Control characters, blanks, symbols and pictographs never pass.
bool plate_characters_valid(const QString& plate, bool euplates);
// Whether a normalised plate keeps the plate rules: at least four characters, seven for EU
// plates, and only the characters above. The column's width is the check's own business.
bool plate_follows_rules(const QString& plate, bool euplates);
// Whether a parking position holds only printable text: letters, digits, punctuation, symbols
// and blanks; never a control or format character (NUL, ESC, form feed, line breaks, tabs), which
// would reach the list, the book and the exported files as sent.
bool position_characters_valid(const QString& position);

}  // namespace park
