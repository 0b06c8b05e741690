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
// A document type, group or payment code, or a comma-separated list of them (spaces allowed
// around each): whole numbers only, since they are bound into statements as numbers. Returns
// the value as written; an empty value passes only when it may be empty. Throws ConversionError.
QString code(const QString& value, const QString& file, const QString& key, bool may_be_empty = false);
QString code_list(const QString& value, const QString& file, const QString& key, bool may_be_empty = false);

}  // namespace park
