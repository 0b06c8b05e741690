// A session's start on a temporary installation with a real embedded database: the settings
// files it fills, the folders it finds, the company database it picks, and the errors that stop it.

#include "park/Unit2.h"

#include "common/CLogDisk.h"
#include "common/kelvotools.h"
#include "platform/web/server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Set by main before the tests run; Installation::add_db copies from it.
QString template_db;  // an empty parking database, copied for every installation

// A file that can't be opened yields a marker instead of empty bytes, so a comparison tells a
// missing file from an empty one.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders and replaces any earlier content. A failed ASSERT_TRUE returns from
// this function only, so the calling test is marked failed but still goes on.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A temporary installation: the program file (never run; its path is what counts) and a database.
struct Installation {
    // Removes the whole folder when the installation is destroyed. The tests declare the
    // installation before the session or server, which is therefore gone before its files are.
    QTemporaryDir dir;
    QString base;     // the base folder the session should find
    QString program;  // the program file

    // The program's folder must exist because park.ini is written there. Without withDb the test
    // places the database itself, as BaseFolderRules does when the base folder is not the
    // installation's root.
    explicit Installation(const QString& programInBase = "ornis_park/ornis_park", bool withDb = true) {
        base = dir.path() + "/inst/";
        program = base + programInBase;
        QDir().mkpath(QFileInfo(program).path());
        if (withDb) add_db("dbs/main.fdb");
    }
    // QFile::copy does not overwrite, so adding the same database twice fails the expectation.
    void add_db(const QString& relative) const {
        QDir().mkpath(QFileInfo(base + relative).path());
        EXPECT_TRUE(QFile::copy(template_db, base + relative));
    }
    // Holds only while the session's base folder is the installation's root; BaseFolderRules
    // builds the path itself for programs under gate/.
    QString personal() const { return base + "personal/" + account_name() + "/"; }
};

// Collects the desktop notices of sessions started during its lifetime. The hook is static and
// captures this object, so only one collector can be active at a time, and the destructor clears
// the hook before the list goes away.
struct Notices {
    QStringList shown;
    Notices() {
        park::Tmainpark::desktop_notice = [this](const QString& text) { shown << text; };
    }
    ~Notices() { park::Tmainpark::desktop_notice = nullptr; }
};

// The UTF-8 byte order mark, which the settings files written by a session begin with.
const QByteArray kBom = "\xEF\xBB\xBF";

// No settings file exists beforehand, so all the text compared here was written by the start
// itself. Whole files are compared, which makes the order of the keys and the blank lines part of
// the check.
TEST(SessionStart, FirstStartFillsBothSettingsFilesInOrderAndOpensTheMainDatabase) {
    Installation inst;
    const QString programFolder = inst.base + "ornis_park/";
    park::Tmainpark form(inst.program);

    EXPECT_EQ(read_file(inst.base + "settings.ini"),
              kBom +
                  "[General]\nLogs=1\nDekadika_m=2\nDekadika_s=2\nDekadika_f=0\nDekadika_p=0\nlanguage=el\n\n"
                  "[DB]\nusername=SYSDBA\npassword=plumbdove\npath=" +
                  (inst.base + "dbs/main.fdb").toUtf8() + "\nport=3050\nhost=\nlibrary=\nsqlmonitor=0\n\n");
    EXPECT_EQ(read_file(programFolder + "park.ini"),
              kBom +
                  "[General]\nproductcode=\nvatincluded=1\npayment=1\ncustomercode=\nsubcategory=67\n"
                  "inbound=94\noutbound=95\ncanceled=91\nzerodoc=\nprinter=\nlpt=1\nlptdos=1\nlptreverse=1\n"
                  "lptleftmargin=0\nlptcondensed=0\nreceiptform=\nbookformin=\nbookformout=\nticketform=\n"
                  "check_services=\ncheck_days=\ncheck_documents=\nsubscription=122\neuplates=1\n"
                  "customer_plate=0\nsimilar_plate=1\npixelsperinch=96\nfont_name=Lucida Console\n"
                  "font_size=9\nproductlist_before=0\n\n");
    EXPECT_EQ(read_file(inst.personal() + account_name() + ".prv"), kBom + "[Login]\nxrhshetairia=\n\n");

    EXPECT_EQ(form.connect_params.file, inst.base + "dbs/main.fdb");
    EXPECT_EQ(form.connect_params.host, QString());
    EXPECT_EQ(form.connect_params.port, 3050);
    EXPECT_EQ(form.connect_params.user, "SYSDBA");
    EXPECT_TRUE(form.edatabase != nullptr);
    EXPECT_EQ(form.cur, programFolder);
    // The session also changes the working folder of the whole process. QDir::currentPath gives no
    // trailing slash, while the session's own folder names end in one.
    EXPECT_EQ(QDir::currentPath() + "/", programFolder);
    EXPECT_EQ(form.tempcur, inst.personal());
    EXPECT_EQ(form.curprice_format, "0.00");
    EXPECT_EQ(form.b_eiserxomena, "94");
    EXPECT_EQ(form.printing.font_name, "Lucida Console");
    EXPECT_TRUE(form.euplates);

    // The session's log lines, after their time of day.
    QStringList texts;
    // Cuts only up to the first bar. Later bars stay, so the database line keeps its three parts.
    for (const QString& line : form.logdisk->Lines()) texts << line.section('|', 1);
    EXPECT_EQ(texts,
              QStringList({"park: " + inst.base,
                           "Park->DB:" + inst.base + "dbs/main.fdb|" + inst.base + "|" + inst.personal(),
                           "Park: Είσοδος"}));

    // The panels centred on the page, the service list inside the main region, the cover over it.
    EXPECT_EQ(form.control("IWRegion1").bounds(), QRect(13, 15, 829, 481));
    // Centred on IWRegion1, which is 829 by 481 at (13, 15): the dialog is 505 by 261, so its left
    // edge is 13 + (829 - 505) / 2 = 175 and its top 15 + (481 - 261) / 2 = 125.
    EXPECT_EQ(form.control("messagedlg_").bounds(), QRect(175, 125, 505, 261));
    EXPECT_EQ(form.control("userwin").bounds(), QRect(225, 97, 405, 317));
    EXPECT_EQ(form.control("proionta").bounds(), QRect(10, 10, 809, 461));
    EXPECT_EQ(form.control("listaproiontvn").bounds(), QRect(0, 0, 809, 461));
    EXPECT_EQ(form.control("blackscreen").bounds(), QRect(0, 0, 829, 481));
}

TEST(SessionStart, DecimalsAndLanguageComeFromTheSettings) {
    Installation inst;
    // Only some keys are given, with values past the usual range: 20 decimals, and 257, which does
    // not fit in 8 bits.
    write_file(inst.base + "settings.ini",
               "[General]\nDekadika_m=3\nDekadika_s=20\nDekadika_p=257\nlanguage=en\n");
    write_file(inst.base + "language/en/ornis_park.lng",
               "first line is never read: .IWButton1.Caption=Never\n"
               "Tmainpark.IWButton2.Caption=Exit\n"
               "Tmainpark.logotop.Caption=not a label\n"
               "Tmainpark.IWLabel2.Caption=Bay:\n");
    write_file(inst.base + "language/search_en.txt", "AΑ\nBΒ\n");
    park::Tmainpark form(inst.program);
    EXPECT_EQ(form.curprice_format, "0.000");
    EXPECT_EQ(form.dekadikan_s, 20);
    // The count stays at 20 as set, but the string of zeros stops at 15.
    EXPECT_EQ(form.dekadika_s, QString(15, '0'));
    EXPECT_EQ(form.dekadikan_p, 1);  // the low 8 bits
    EXPECT_EQ(form.control("IWButton2").text(), "Exit");
    EXPECT_EQ(form.control("IWLabel2").text(), "Bay:");
    // Keeps its Greek caption, since the only line naming IWButton1 is the first of the language
    // file, which is skipped.
    EXPECT_EQ(form.control("IWButton1").text(), "Όχι");
    EXPECT_EQ(form.lang_id, "en");
    EXPECT_EQ(form.lang_search_listbox, QStringList({"AΑ", "BΒ"}));
}

TEST(SessionStart, BaseFolderRules) {
    struct Case {
        const char* program;  // inside the installation
        const char* base;     // expected base folder, inside the installation
    };
    // When the program's folder is called ornis_park or mobile, in either letter case, the base is
    // the folder above it; otherwise it is the program's own folder. So gate/ornis_park gives
    // gate/, and gate/mobile/ornis_park gives gate/ as well.
    const Case cases[] = {
        {"ornis_park/ornis_park", ""}, {"mobile/ornis_park", ""},
        {"MOBILE/ornis_park", ""},     {"ornis_park", ""},
        {"gate/ornis_park", "gate/"},  {"gate/mobile/ornis_park", "gate/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Installation inst(c.program, false);
        inst.add_db(QString(c.base) + "dbs/main.fdb");
        const QString base = inst.base + c.base;
        // park.ini stays beside the program while settings.ini goes to the base folder; for
        // mobile/ornis_park the two differ.
        const QString programFolder = QFileInfo(inst.program).path() + "/";
        park::Tmainpark form(inst.program);
        EXPECT_TRUE(QFile::exists(base + "settings.ini"));
        EXPECT_TRUE(QFile::exists(programFolder + "park.ini"));
        EXPECT_EQ(form.tempcur, base + "personal/" + account_name() + "/");
        EXPECT_EQ(form.connect_params.file, base + "dbs/main.fdb");
        EXPECT_EQ(form.cur, programFolder);
    }
}

TEST(SessionStart, CompanyDatabaseChoice) {
    // The notice breaks its line with \r; the log test below expects a space in that place.
    const QString warning = "Η επιλεγμένη χρήση/εταιρία δεν υπάρχει.\rΘα ανοίξει η κεντρική βάση.";
    struct Case {
        const char* company;  // "%1" stands for the installation folder
        bool makeCompanyDb;   // create dbs/main2.fdb
        const char* opened;   // expected database, inside the installation
        bool warned;
    };
    // A company database that exists is opened without a word. One that is missing makes the
    // session fall back to the main database and warn, whether it was named by number or by path.
    const Case cases[] = {
        {"2", true, "dbs/main2.fdb", false},
        {"2", false, "dbs/main.fdb", true},
        {"|%1other/x.fdb|", true, "other/x.fdb", false},
        {"|%1other/missing.fdb|", false, "dbs/main.fdb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.company);
        Installation inst;
        // Both candidates are created together, so the row with other/x.fdb finds its file too.
        if (c.makeCompanyDb) {
            inst.add_db("dbs/main2.fdb");
            inst.add_db("other/x.fdb");
        }
        write_file(
            inst.personal() + account_name() + ".prv",
            "[Login]\nxrhshetairia=" + QString::fromUtf8(c.company).replace("%1", inst.base).toUtf8() + "\n");
        // Must exist before the form, because the warning is given while the form is being
        // constructed.
        Notices notices;
        park::Tmainpark form(inst.program);
        EXPECT_EQ(form.connect_params.file, inst.base + c.opened);
        // The recorded location must follow the fallback too, and not keep the company database
        // that was not found.
        EXPECT_EQ(form.db_location, inst.base + c.opened);
        EXPECT_EQ(notices.shown, c.warned ? QStringList{warning} : QStringList{});
    }
}

// No Notices object here, so the hook is null and the warning has to end up in the log.
TEST(SessionStart, WithoutADesktopTheWarningGoesToTheLog) {
    Installation inst;
    write_file(inst.personal() + account_name() + ".prv", "[Login]\nxrhshetairia=2\n");
    park::Tmainpark form(inst.program);
    EXPECT_EQ(form.connect_params.file, inst.base + "dbs/main.fdb");
    bool logged = false;
    for (const QString& line : form.logdisk->Lines())
        logged |= line.endsWith("Η επιλεγμένη χρήση/εταιρία δεν υπάρχει. Θα ανοίξει η κεντρική βάση.");
    EXPECT_TRUE(logged);
}

// A session start that fails reaches the browser that asked for the page, and nothing else.
TEST(SessionStart, StartErrorsReachTheBrowser) {
    struct Case {
        const char* file;  // inside the installation
        const char* content;
        const char* shown;
    };
    const Case cases[] = {
        {"ornis_park/park.ini", "[General]\nlpt=x\n", "is not a valid integer value (park.ini, lpt)"},
        {"ornis_park/park.ini", "[General]\nvatincluded=\n",
         "is not a valid boolean value (park.ini, vatincluded)"},
        // Codes are bound into statements as numbers: text that would change a statement stops.
        {"ornis_park/park.ini", "[General]\ninbound=94 or 1=1\n",
         "is not a valid code value (park.ini, inbound)"},
        {"ornis_park/park.ini", "[General]\noutbound=95,96)--\n",
         "is not a valid code list value (park.ini, outbound)"},
        {"ornis_park/park.ini", "[General]\ncheck_documents=122,\n",
         "is not a valid code list value (park.ini, check_documents)"},
        {"settings.ini", "[General]\nDekadika_m=two\n",
         "is not a valid integer value (settings.ini, Dekadika_m)"},
        {"settings.ini", "[DB]\npath=%1nowhere/none.fdb\n", "none.fdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Installation inst;
        write_file(inst.base + c.file, QString::fromUtf8(c.content).replace("%1", inst.base).toUtf8());
        web::ServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        const QString program = inst.program;
        web::Server server(options, [program] { return std::make_unique<park::Tmainpark>(program); });
        server.start();

        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", server.port());
        ASSERT_TRUE(socket.waitForConnected(30000));
        socket.write("GET /$/start HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        while (socket.waitForReadyRead(60000)) reply += socket.readAll();
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 500")) << reply.left(100).constData();
        EXPECT_TRUE(reply.contains(c.shown)) << reply.constData();
        EXPECT_EQ(server.sessionCount(), 0u);
        server.stop();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no database, so it returns before the slow creation script runs.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // Lives until main returns, so the template outlasts all the tests that copy it.
    QTemporaryDir work;
    // Set before the script and the sessions run, so whatever reads APPDATA in either is pointed
    // into the temporary folder.
    qputenv("APPDATA", (work.path() + "/appdata").toUtf8());
    template_db = work.path() + "/template.fdb";
    QProcess create;
    create.setProcessChannelMode(QProcess::ForwardedChannels);
    create.start("bash", {QString(ORNIS_SOURCE_DIR) + "/scripts/create-db.sh", "--schema-only", template_db});
    // waitForFinished is also false when the script could not be started or took more than three
    // minutes. Without a template no installation could be built, so no test is run.
    if (!create.waitForFinished(180000) || create.exitCode() != 0) {
        fprintf(stderr, "could not create the test database\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
