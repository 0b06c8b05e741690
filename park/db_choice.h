#pragma once
// Which database a session opens: the settings' location and account, the company chosen for
// this account, and the connection parameters the location gives.

#include "platform/db/database.h"

#include <QString>

namespace park {

struct DbChoice {
    QString location;
    QString user;
    QString password;
};

// The company value "suffix|location|user|password": a blank location puts the suffix into the
// settings' file name before its last "."; otherwise the location replaces it, and a non-blank
// user replaces the account.
DbChoice apply_company(const QString& company, const DbChoice& settings);

// A location that names no host is a file of this machine; only those are checked for existence.
bool is_local_location(const QString& location);

// host/port:file and host:file name their server; a plain file opens embedded.
db::ConnectParams connection_params(const DbChoice& choice, int portSetting, const QString& hostSetting,
                                    const QString& library);

}  // namespace park
