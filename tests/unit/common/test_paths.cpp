#include "common/captions.h"
#include "common/paths.h"
#include "file_helpers.h"
#include "qstring_print.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Paths, Folders) {
    struct Case {
        const char* program;
        const char* programFolder;
        const char* base;
    };
    // The base folder drops whole folders named mobile or ornis_park in any letter case, also from
    // the middle: "/srv/mobile/sub/" becomes "/srv/sub/". The program's own file name is not a
    // folder, so "/P/ornis_park" still gives "/P/".
    const Case cases[] = {
        {"/P/ornis_park/ornis_park", "/P/ornis_park/", "/P/"},
        {"/P/mobile/ornis_park", "/P/mobile/", "/P/"},
        {"/P/MOBILE/Ornis_Park/ornis_park", "/P/MOBILE/Ornis_Park/", "/P/"},
        {"/P/ornis_park", "/P/", "/P/"},
        {"/srv/mobile/sub/ornis_park.exe", "/srv/mobile/sub/", "/srv/sub/"},
        // Only whole folder names are taken out: a longer name that starts alike stays.
        {"/ornis_park_data/ornis_park", "/ornis_park_data/", "/ornis_park_data/"},
        {"/opt/mobileapps/ornis_park", "/opt/mobileapps/", "/opt/mobileapps/"},
        {"/opt/ornis_parking/ornis_park/ornis_park", "/opt/ornis_parking/ornis_park/", "/opt/ornis_parking/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program_folder(c.program), c.programFolder) << c.program;
        EXPECT_EQ(base_folder(c.program), c.base) << c.program;
    }
}

TEST(Paths, LanguageFileReadsTheCodeFromSettings) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    // Only the folders are made. Without a settings.ini the first lookup falls back to "el" and
    // stores that.
    QDir(root).mkpath("ornis_park");
    QDir(root).mkpath("mobile");
    // Installed in a folder named after itself: the language is that of the folder above.
    EXPECT_EQ(language_file(root + "ornis_park/ornis_park"), root + "language/el/ornis_park.lng");
    EXPECT_EQ(read_bytes(root + "settings.ini"), "\xEF\xBB\xBF[General]\nlanguage=el\n\n");
    // The next lookup must read the file again to see "en"; a remembered "el" would fail. This
    // file has no UTF-8 mark, so reading must work without one.
    write_bytes(root + "settings.ini", "[General]\nlanguage=en\n");
    EXPECT_EQ(language_file(root + "ornis_park/ornis_park.exe"), root + "language/en/ornis_park.lng");
    // A last folder named mobile keeps its own settings here, unlike the kiosk's base folder.
    EXPECT_EQ(language_file(root + "mobile/ornis_park"), root + "mobile/language/el/ornis_park.lng");
    EXPECT_TRUE(QFile::exists(root + "mobile/settings.ini"));
}

TEST(Paths, DatabaseLocation) {
    struct Case {
        const char* location;
        const char* host;
        int port;
        const char* file;
    };
    // The first colon ends the server part and later ones belong to the file, as in
    // "srv/3051:C:\dbs\main.fdb". Without a colon the text is all file, and host and port come
    // from the caller's defaults. Anything after a second slash in the server part is ignored:
    // "srv/3052/x" still gives port 3052.
    const Case cases[] = {
        {"/var/lib/park/main.fdb", "def", 3050, "/var/lib/park/main.fdb"},
        {"main.fdb", "def", 3050, "main.fdb"},
        {"srv:/var/lib/park/main.fdb", "srv", 3050, "/var/lib/park/main.fdb"},
        {"srv/3051:/dbs/main2.fdb", "srv", 3051, "/dbs/main2.fdb"},
        {"srv/3052/x:/dbs/main.fdb", "srv", 3052, "/dbs/main.fdb"},
        {"srv/3051:C:\\dbs\\main.fdb", "srv", 3051, "C:\\dbs\\main.fdb"},  // a Windows server's path
        {"srv:D:\\park.fdb", "srv", 3050, "D:\\park.fdb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db_host(c.location, "def"), c.host) << c.location;
        EXPECT_EQ(db_port(c.location, 3050), c.port) << c.location;
        EXPECT_EQ(db_file(c.location), c.file) << c.location;
    }
    // The fallback differs from the port in the text, so the answer shows where it came from.
    // Slashes after the colon, as in "/d/2024", must not be taken for a port.
    EXPECT_EQ(db_port("srv/3050:/d/2024/park.fdb", 3051), 3050);
    EXPECT_EQ(db_port("srv:/d/park.fdb", 3051), 3051);
}

class Form : public CaptionTarget {
  public:
    std::map<QString, QString> captions{{"IWButton2", "Button"},
                                        {"IWButton25", "Other"},
                                        {"IWLabel1", "Label"},
                                        {"IWEdit1", "Edit"},
                                        {"IWButton9", "Nine"}};
    std::vector<Component> captionComponents() override {
        std::vector<Component> list;
        for (const char* name : {"IWButton2", "IWButton25", "IWLabel1", "IWEdit1", "IWButton9"}) {
            const QString n = name;
            // The flag is false for edits, which keeps their captions from being replaced. The
            // setter holds a pointer to this form, so the list must not outlive it.
            list.push_back(
                {n, !n.startsWith("IWEdit"), [this, n](const QString& text) { captions[n] = text; }});
        }
        return list;
    }
};

TEST(Captions, LastMatchingLineWinsForButtonsAndLabels) {
    // The first line is never applied, with or without a mark. The part before the component's
    // name does not matter, so "Other." overrides "Tmainpark." by coming later. The name must
    // match in full, which leaves IWButton25 alone, and the value starts after the first "=", so a
    // second one stays in the text.
    const QString text = QString::fromUtf8(
        "Tmainpark.IWButton9.Caption=never: the first line\n"
        "Tmainpark.IWButton2.Caption=Πρώτο\r\n"
        "Other.IWButton2.Caption=Έξοδος\n"
        "Tmainpark.IWLabel1.Caption=Ετικέτα = x\n"
        "Tmainpark.IWEdit1.Caption=not for edits\n");
    struct Encoding {
        const char* name;
        QByteArray bytes;
    };
    QStringEncoder utf16(QStringConverter::Utf16LE);
    // The encoder writes no byte order mark by default, so the UTF-16 one is put in front by hand.
    const Encoding encodings[] = {
        {"utf-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-16 with mark", "\xFF\xFE" + QByteArray(utf16(text))},
        {"system (utf-8)", text.toUtf8()},
    };
    QTemporaryDir dir;
    for (const Encoding& e : encodings) {
        const QString file = dir.filePath("ornis_park.lng");
        write_bytes(file, e.bytes);
        // A new form for each encoding, so a caption cannot be left over from the round before.
        Form form;
        load_captions(form, file);
        EXPECT_EQ(form.captions["IWButton2"], QString::fromUtf8("Έξοδος")) << e.name;
        EXPECT_EQ(form.captions["IWButton25"], "Other") << e.name;
        EXPECT_EQ(form.captions["IWLabel1"], QString::fromUtf8("Ετικέτα = x")) << e.name;
        EXPECT_EQ(form.captions["IWEdit1"], "Edit") << e.name;
        EXPECT_EQ(form.captions["IWButton9"], "Nine") << e.name;
    }
    Form untouched;
    // A missing file is no error: the form keeps the captions it has.
    load_captions(untouched, dir.filePath("missing.lng"));
    EXPECT_EQ(untouched.captions["IWButton2"], "Button");
}

}  // namespace
