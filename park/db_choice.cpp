/*
 * Turns text settings into connection parameters: apply_company edits a copy of the settings, and
 * connection_params derives port, file and host from the location it is given.
 */
#include "park/db_choice.h"

#include "common/kelvotools.h"
#include "common/paths.h"

namespace park {

DbChoice apply_company(const QString& company, const DbChoice& settings) {
    DbChoice choice = settings;
    const QChar bar('|');
    if (is_blank(field_of(company, 2, bar))) {
        const QString suffix = field_of(company, 1, bar);
        if (!suffix.isEmpty()) {
            // With suffix "_2", "park.fdb" becomes "park_2.fdb"; a location without a dot gets the
            // suffix at its end.
            const qsizetype dot = choice.location.lastIndexOf(QLatin1Char('.'));
            choice.location = dot < 0 ? choice.location + suffix
                                      : choice.location.left(dot) + suffix + choice.location.mid(dot);
        }
        return choice;
    }
    choice.location = field_of(company, 2, bar);
    // User and password change together: when the user field is blank, the password field is
    // ignored and the settings' account stays whole.
    if (!is_blank(field_of(company, 3, bar))) {
        choice.user = field_of(company, 3, bar);
        choice.password = field_of(company, 4, bar);
    }
    return choice;
}

bool is_local_location(const QString& location) {
#ifdef _WIN32
    // The drive letter brings one colon: "C:\park.fdb" counts 1 and is local, "srv:C:\park.fdb"
    // counts 2 and is not.
    return count_text(location, QStringLiteral(":")) == 1;  // a drive path
#else
    return count_text(location, QStringLiteral(":")) == 0;
#endif
}

db::ConnectParams connection_params(const DbChoice& choice, int portSetting, const QString& hostSetting,
                                    const QString& library) {
    db::ConnectParams params;
    params.user = choice.user;
    params.password = choice.password;
    params.port = db_port(choice.location, portSetting);
    params.file = db_file(choice.location);
    params.host = db_host(choice.location, hostSetting);
    params.library = library;
    params.charset = QStringLiteral("UTF8");
    return params;
}

}  // namespace park
