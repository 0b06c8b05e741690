#pragma once
// The parking program's settings reader and writer: UTF-8 INI files whose values may hold line
// breaks, escaped as "\+" (CR LF) and "\^" (CR).

#include <QString>

#include <optional>

namespace ini_utf8 {

// mode 1 reads key (writing it with the default `value` first when it is missing) and returns it;
// mode 0 writes `value` and returns empty. Unreadable or unwritable files give an empty result.
QString ini_value(const QString& file, const QString& section, const QString& key, int mode,
                  const QString& value);

// The key's value, or nothing when the file, section or key is missing; never writes.
std::optional<QString> ini_lookup(const QString& file, const QString& section, const QString& key);

QString escape_value(const QString& value);
QString unescape_value(const QString& stored);

}  // namespace ini_utf8
