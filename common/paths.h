#pragma once
// Installation folders, the language file and the parts of a database location.

#include <QString>

// Folder of the program file, ending in "/".
QString program_folder(const QString& programFile);
// Where the kiosk's shared files live: the program folder without its first "/mobile" and its first
// "/" + program name (any letter case), ending in "/".
QString base_folder(const QString& programFile);
// base + "language/" + code + "/" + program name + ".lng", the code read from base + "settings.ini".
QString language_file(const QString& programFile);

// A database location is "file", "host:file" or "host/port:file".
QString db_host(const QString& location, const QString& defaultHost);
int db_port(const QString& location, int defaultPort);
QString db_file(const QString& location);
