#pragma once
// Appends whole lines to a shared log file under an exclusive file lock, so that writers in other
// threads and processes never tear or overwrite each other's lines.

#include <QString>
#include <QStringList>

// A file created (or emptied, with startAfresh) by this call begins with a UTF-8 byte-order mark;
// every line ends with CR LF. False when the file could not be opened or written.
bool append_log_lines(const QString& file, const QStringList& lines, bool startAfresh);
