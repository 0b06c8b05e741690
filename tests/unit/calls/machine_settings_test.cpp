// This machine's settings in tapi.ini: how they are read, and which named modems are left to the box.
#include "calls/code_page.h"
#include "calls/machine_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace calls;

namespace {

// Gives each test its own folder for tapi.ini and an environment without overrides. The variables
// are cleared first because they take precedence over the file: one left by the shell or by an
// earlier test would hide the values under test.
class MachineSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        qunsetenv("RINGWATCH_MODEMS");
        qunsetenv("RINGWATCH_COM_DEVICE");
    }
    // Opening for writing truncates, so each case starts from its own text alone.
    QString ini(const QByteArray& text) {
        const QString path = dir.path() + QStringLiteral("/tapi.ini");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }
    QByteArray bytes(const QString& path) {
        QFile file(path);
        // The marker tells an absent file from an empty one, which matters because the first case
        // below is an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(MachineSettings, ReadAsWrittenAndNeverWritten) {
    // In the second case the modem list is split at commas and trimmed, and the trailing comma
    // adds no entry. In the third, the space before com1 keeps it from being read and com3 belongs
    // to [other], so both ports fall back to their defaults: port 1 to ttyS0 and port 3 to ttyS2.
    // An empty code page counts as unset and gives 1253.
    struct Case {
        QByteArray file;
        QStringList modems;
        QString com1, com3, code_page;
    } cases[] = {
        {"", {}, "/dev/ttyS0", "/dev/ttyS2", "1253"},
        {"[machine]\nmodems=/dev/ttyACM0, /dev/ttyUSB1 ,\ncom1=/dev/ttyUSB0\ncodepage=1252\n",
         {"/dev/ttyACM0", "/dev/ttyUSB1"},
         "/dev/ttyUSB0",
         "/dev/ttyS2",
         "1252"},
        // The reader's rules: first column only, section ends at the next header, case ignored.
        {"[MACHINE]\nModems=/dev/ttyACM0\n com1=/dev/ttyUSB0\n[other]\ncom3=/dev/x\n",
         {"/dev/ttyACM0"},
         "/dev/ttyS0",
         "/dev/ttyS2",
         "1253"},
        {"[machine]\ncodepage=\n", {}, "/dev/ttyS0", "/dev/ttyS2", "1253"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = ini(c.file);
        EXPECT_EQ(named_modems(path), c.modems);
        EXPECT_EQ(com_port_path(path, 1), c.com1);
        EXPECT_EQ(com_port_path(path, 3), c.com3);
        EXPECT_EQ(code_page_setting(path), c.code_page);
        EXPECT_EQ(bytes(path), c.file) << "reading leaves the file as it was";
    }
    // A file that does not exist reads as no modems, and asking must not create it.
    EXPECT_EQ(named_modems(dir.path() + QStringLiteral("/none.ini")), QStringList());
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/none.ini")));
}

TEST_F(MachineSettings, TheEnvironmentComesFirst) {
    const QString path = ini("[machine]\nmodems=/dev/ttyACM0\ncom1=/dev/ttyUSB0\n");
    // The variable separates modems with colons, where the file uses commas. In the port pattern
    // %1 becomes the port number, so port 1 gives /tmp/com1.
    qputenv("RINGWATCH_MODEMS", "/tmp/a:/tmp/b");
    qputenv("RINGWATCH_COM_DEVICE", "/tmp/com%1");
    EXPECT_EQ(named_modems(path), QStringList({"/tmp/a", "/tmp/b"}));
    EXPECT_EQ(com_port_path(path, 1), "/tmp/com1");
}

TEST_F(MachineSettings, AModemThatIsTheBoxsDeviceIsLeftToTheBox) {
    const QString device = dir.path() + QStringLiteral("/ttyUSB0");
    // Creates an empty file, so that the link made next has a real target.
    QFile(device).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(device, dir.path() + QStringLiteral("/by-id")));
    const QString other = dir.path() + QStringLiteral("/ttyACM0");
    // Paths are compared by the device they lead to, through links and "/./", yet both result
    // lists keep the spelling that was passed in. No box device means nothing is dropped. The last
    // case has two absent paths: a resolver that gives an empty result for both must not make them
    // look equal.
    struct Case {
        QStringList named;
        QString box;
        QStringList kept, dropped;
    } cases[] = {
        {{other, device}, device, {other}, {device}},
        {{dir.path() + "/by-id", other}, device, {other}, {dir.path() + "/by-id"}},
        {{dir.path() + "/./ttyACM0"}, other, {}, {dir.path() + "/./ttyACM0"}},
        {{other, device}, QString(), {other, device}, {}},
        {{"/dev/gone0"}, "/dev/gone1", {"/dev/gone0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        QStringList dropped;
        EXPECT_EQ(line_modems(c.named, c.box, &dropped), c.kept);
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST(CodePageTest, BytesAndTextBothWays) {
    // The same letter sits at different bytes: Ά is A2 in Windows-1253 but B6 in ISO-8859-7, so
    // mixing up the two pages would show here.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"1253", "\xCA\xD9\xD3\xD4\xC1\xD3 \xA2", QStringLiteral("ΚΩΣΤΑΣ Ά")},
        {"windows-1253", "\xE1\xE2", QStringLiteral("αβ")},
        {"ISO-8859-7", "\xB6\xE1", QStringLiteral("Άα")},
        {"1252", "\xC9\x80", QStringLiteral("É€")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CodePage page = CodePage::named(QString::fromLatin1(c.name));
        EXPECT_TRUE(page.valid());
        EXPECT_EQ(page.decode(c.bytes), c.text);
        EXPECT_EQ(page.encode(c.text), c.bytes);
    }
    // What a code page cannot hold is written as "?"; an undefined byte reads as U+FFFD.
    EXPECT_EQ(CodePage::named("1253").encode(QStringLiteral("Ж1")), "?1");
    EXPECT_EQ(CodePage::named("1252").encode(QStringLiteral("Ω")), "?");
    EXPECT_EQ(CodePage::named("1253").decode("\xAA"), QString(QChar(QChar::ReplacementCharacter)));
    // Unknown, or more than 8 bits: not taken, and Windows-1253 serves instead.
    for (const char* name : {"NOSUCH-42", "UTF-8"}) {
        const CodePage page = CodePage::named(QString::fromLatin1(name));
        EXPECT_FALSE(page.valid()) << name;
        // CA is Κ in Windows-1253, so this proves the fallback still decodes even though valid()
        // is false.
        EXPECT_EQ(page.decode("\xCA"), QStringLiteral("Κ")) << name;
    }
}
