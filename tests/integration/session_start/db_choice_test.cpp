// The database a session picks from its settings and the account's company value.

#include "park/db_choice.h"

#include <gtest/gtest.h>

namespace {

// One row gives the company value and the location from the settings, then what must come out.
// Every row starts from the account SYSDBA with password pw, so a row that expects another account
// shows that the company value replaced it.
struct ChoiceCase {
    const char* company;
    const char* location;  // from settings.ini
    const char* expectLocation;
    const char* expectUser;
    const char* expectPassword;
    bool local;
    const char* host;
    int port;
    const char* file;
};

// The first piece of the company value goes in front of the file name's extension: "2" turns
// /p/dbs/main.fdb into /p/dbs/main2.fdb. The dot in the folder d.b must not be taken for one, and
// a name without an extension gets the number at its end (main7). A second piece of blanks counts
// as none.
TEST(DbChoice, CompanyValuesAndLocations) {
    const ChoiceCase cases[] = {
        {"", "/p/dbs/main.fdb", "/p/dbs/main.fdb", "SYSDBA", "pw", true, "", 3050, "/p/dbs/main.fdb"},
        {"2", "/p/dbs/main.fdb", "/p/dbs/main2.fdb", "SYSDBA", "pw", true, "", 3050, "/p/dbs/main2.fdb"},
        {"2|  |", "/p/d.b/main.fdb", "/p/d.b/main2.fdb", "SYSDBA", "pw", true, "", 3050, "/p/d.b/main2.fdb"},
        {"7", "/p/dbs/main", "/p/dbs/main7", "SYSDBA", "pw", true, "", 3050, "/p/dbs/main7"},
        {"2", "srv:/data/main.fdb", "srv:/data/main2.fdb", "SYSDBA", "pw", false, "srv", 3050,
         "/data/main2.fdb"},
        // A second piece replaces the location; an empty third piece keeps the settings' account.
        {"|server:/data/x.fdb|", "/p/dbs/main.fdb", "server:/data/x.fdb", "SYSDBA", "pw", false, "server",
         3050, "/data/x.fdb"},
        {"9|srv/3051:/db/x2.fdb|clerk|secret", "/p/dbs/main.fdb", "srv/3051:/db/x2.fdb", "clerk", "secret",
         false, "srv", 3051, "/db/x2.fdb"},
        {"|/other/x.fdb|clerk|", "/p/dbs/main.fdb", "/other/x.fdb", "clerk", "", true, "", 3050,
         "/other/x.fdb"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.company);
        const park::DbChoice choice = park::apply_company(
            QString::fromUtf8(c.company), park::DbChoice{QString::fromUtf8(c.location), "SYSDBA", "pw"});
        EXPECT_EQ(choice.location, QString::fromUtf8(c.expectLocation));
        EXPECT_EQ(choice.user, QString::fromUtf8(c.expectUser));
        EXPECT_EQ(choice.password, QString::fromUtf8(c.expectPassword));
        EXPECT_EQ(park::is_local_location(choice.location), c.local);
        // Each row gets port 3050 and no host from the settings, so "srv" and 3051 in the row with
        // srv/3051: can only come from the location.
        const db::ConnectParams params = park::connection_params(choice, 3050, QString(), "libx.so");
        EXPECT_EQ(params.host, QString::fromUtf8(c.host));
        EXPECT_EQ(params.port, c.port);
        EXPECT_EQ(params.file, QString::fromUtf8(c.file));
        EXPECT_EQ(params.user, choice.user);
        EXPECT_EQ(params.library, "libx.so");
    }
}

// The opposite case: a plain path names no server, so the host and port passed in must come
// through unchanged.
TEST(DbChoice, SettingsHostAndPortApplyWhenTheLocationNamesNone) {
    const db::ConnectParams params =
        park::connection_params(park::DbChoice{"/srv/main.fdb", "SYSDBA", "pw"}, 3051, "dbhost", QString());
    EXPECT_EQ(params.host, "dbhost");
    EXPECT_EQ(params.port, 3051);
    EXPECT_EQ(params.file, "/srv/main.fdb");
}

}  // namespace
