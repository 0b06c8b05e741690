#pragma once
// Strict readings of settings values: a whole number or a yes/no that cannot be read stops the
// session start with an error that names the file and the key.

#include "common/kelvotools.h"

#include <QString>

namespace park {

// A whole number as the shared strict reader takes it. Throws ConversionError naming file and key.
int whole_number(const QString& value, const QString& file, const QString& key);
// "1"/"0", any other number (non-zero: yes), or True/False in any letter case. Throws ConversionError.
bool yes_no(const QString& value, const QString& file, const QString& key);

}  // namespace park
