#pragma once
// The caller-ID program's settings reader and writer: edits the file line by line in the system
// code page. File errors reach the caller as std::runtime_error.

#include <QString>

#include <optional>

namespace ini_lines {

// mode 1 returns the key's value, inserting key=value (the default) when it is missing;
// any other mode writes key=value and returns empty.
QString ini_value(const QString& file, const QString& section, const QString& key, int mode,
                  const QString& value);

// The key's value by the same rules, or nothing when the file, section or key is missing; the file
// is never written, so settings that a file need not hold stay out of it.
std::optional<QString> ini_lookup(const QString& file, const QString& section, const QString& key);

}  // namespace ini_lines
