#include "common/ini_lines.h"
#include "common/ini_utf8.h"
#include "file_helpers.h"
#include "qstring_print.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

class Settings : public ::testing::Test {
  protected:
    // gtest builds a new fixture object for each test, so each starts in an empty folder that is
    // deleted afterwards.
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
};

// --- the parking program's UTF-8 version ---

TEST_F(Settings, Utf8FirstReadsFillAMissingFile) {
    // Each read of an absent key appends it to its section, so the order of the calls is the order
    // in the file.
    const QString file = path("settings.ini");
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "Logs", 1, "1"), "1");
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "Dekadika_m", 1, "2"), "2");
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "Dekadika_s", 1, "2"), "2");
    EXPECT_EQ(read_bytes(file), kBom + "[General]\nLogs=1\nDekadika_m=2\nDekadika_s=2\n\n");

    EXPECT_EQ(ini_utf8::ini_value(file, "DB", "path", 1, QString::fromUtf8("/βάση/main.fdb")),
              QString::fromUtf8("/βάση/main.fdb"));
    EXPECT_EQ(ini_utf8::ini_value(file, "general", "LOGS", 1, "0"), "1");  // names in any letter case
    // Hidden files are listed too, so a leftover lock or temporary file would be found even if its
    // name starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.ini"});  // nothing left behind
    EXPECT_EQ(read_bytes(file), kBom + "[General]\nLogs=1\nDekadika_m=2\nDekadika_s=2\n\n[DB]\npath=" +
                                    QString::fromUtf8("/βάση/main.fdb").toUtf8() + "\n\n");
}

TEST_F(Settings, Utf8LineBreaksAreEscaped) {
    const QString file = path("park.ini");
    struct Case {
        const char* value;
        const char* stored;
        const char* readBack;
    };
    // A CR LF pair is stored as \+ and a lone CR as \^, so "\r\r\n" becomes \^ followed by \+. A
    // lone LF is stored as \+ as well and therefore comes back as CR LF.
    const Case cases[] = {
        {"A\r\nB", "A\\+B", "A\r\nB"},
        {"A\rB", "A\\^B", "A\rB"},
        {"A\r\r\nB", "A\\^\\+B", "A\r\r\nB"},
        {"A\nB=C", "A\\+B=C", "A\r\nB=C"},  // a bare line feed stays inside the value
    };
    for (const Case& c : cases) {
        // Mode 0 replaces the value left by the previous case, so the file keeps a single note
        // line.
        ini_utf8::ini_value(file, "General", "note", 0, c.value);
        EXPECT_EQ(read_bytes(file), kBom + "[General]\nnote=" + c.stored + "\n\n") << c.value;
        EXPECT_EQ(ini_utf8::ini_value(file, "General", "note", 1, "x"), c.readBack) << c.value;
    }
    // Decoding applies to hand-written values too: a \+ inside a path is read as a line break.
    write_bytes(file, "[General]\nfolder=C:\\+x\n");
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "folder", 1, ""), "C:\r\nx");
}

TEST_F(Settings, Utf8ReadsHandWrittenFilesWithoutRewritingThem) {
    const QString file = path("settings.ini");
    // Indented keys, blanks around "=", CR LF line ends and a repeated section in another letter
    // case are all present. Since both keys are found, the file must stay as it is.
    const QByteArray original = kBom +
                                "[General]\r\n  Language = en \r\n; note=1\r\n[DB]\r\nuser=a\r\n"
                                "[general]\r\nlogs=0\r\n";
    write_bytes(file, original);
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "language", 1, "el"), "en");
    EXPECT_EQ(ini_utf8::ini_value(file, "DB", "user", 1, "b"), "a");
    EXPECT_EQ(read_bytes(file), original);
}

TEST_F(Settings, Utf8RewriteKeepsCommentsAndIgnoresARepeatedSection) {
    const QString file = path("settings.ini");
    write_bytes(file, "; top\n[General]\n; why\nLogs = 0\n\n[General]\nextra=1\n");
    // The key under the repeated header does not count: it is added to the first one.
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "extra", 1, "9"), "9");
    // A rewrite adds the mark, closes each section with a blank line and turns "Logs = 0" into
    // "Logs=0", but comments keep their places.
    EXPECT_EQ(read_bytes(file), kBom + "; top\n[General]\n; why\nLogs=0\nextra=9\n\n[General]\nextra=1\n\n");
}

TEST_F(Settings, Utf8OtherModesDoNothing) {
    const QString file = path("settings.ini");
    // Mode 1 would create the file here; mode 2 must neither read nor write.
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "Logs", 2, "1"), "");
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(Settings, Utf8FileErrorsGiveAnEmptyResultAndLoseNothing) {
    // Root may read and write whatever the permission bits say, so the expected errors would not
    // occur.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    const QString file = path("locked.ini");
    const QByteArray original = kBom + "[General]\nLogs=0\n\n";
    write_bytes(file, original);
    // A file that cannot be read must not pass for an empty one: writing the missing key would
    // then wipe out Logs=0.
    QFile::setPermissions(file, QFileDevice::WriteOwner);  // unreadable
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "Logs", 1, "1"), "");
    EXPECT_EQ(ini_utf8::ini_value(file, "General", "Other", 1, "1"), "");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(read_bytes(file), original);

    QDir(dir.path()).mkdir("ro");
    const QString readOnly = dir.filePath("ro/settings.ini");
    write_bytes(readOnly, original);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    // The folder is closed to writing as well, because replacing a file by renaming another over
    // it needs write permission on the folder, not on the file. The execute bit stays so that the
    // file inside can still be reached.
    QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ini_utf8::ini_value(readOnly, "General", "Logs", 1, "1"), "0");  // present keys still read
    EXPECT_EQ(ini_utf8::ini_value(readOnly, "General", "New", 1, "1"), "");    // cannot be created
    // Write permission comes back so that the temporary folder can be deleted.
    QFile::setPermissions(dir.filePath("ro"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(read_bytes(readOnly), original);
}

// Sessions starting together: readers must never see a half-written file, and keys added at the same
// time by other threads and by another process must all survive.
TEST_F(Settings, Utf8ConcurrentWritersAndReaders) {
    const QString file = path("settings.ini");
    write_bytes(file, kBom + "[General]\nLogs=0\n\n");
    constexpr int kWriters = 4, kKeys = 25;

    // Fork comes before any thread starts here: a child gets only the calling thread, and a lock
    // held by another one at that moment would never be released in it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int k = 0; k < kKeys; ++k)
            ini_utf8::ini_value(file, "Process", QString("key%1").arg(k), 1, QString::number(k));
        // Ends the child at once. Returning instead would destroy its copy of the fixture and
        // delete the folder the parent is still using.
        _exit(0);
    }

    std::atomic<bool> done{false};
    std::atomic<int> wrongReads{0};
    // Logs is 0 from the start, so a read that meets a missing or half-written file gives itself
    // away by returning the default "1" or an empty text.
    std::thread reader([&] {
        while (!done)
            if (ini_utf8::ini_value(file, "General", "Logs", 1, "1") != "0") ++wrongReads;
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int k = 0; k < kKeys; ++k)
                ini_utf8::ini_value(file, QString("Writer%1").arg(w), QString("key%1").arg(k), 1,
                                    QString::number(k));
        });
    for (std::thread& t : writers) t.join();
    int status = 0;
    waitpid(child, &status, 0);
    // Set only after the writer threads and the child have finished, so the reader runs alongside
    // all their writes.
    done = true;
    reader.join();

    EXPECT_EQ(wrongReads, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A key that was overwritten by another writer's older copy of the file would come back as
    // "lost". In all 125 keys are checked: 25 from each of four threads and 25 from the child.
    for (int k = 0; k < kKeys; ++k) {
        for (int w = 0; w < kWriters; ++w)
            EXPECT_EQ(
                ini_utf8::ini_value(file, QString("Writer%1").arg(w), QString("key%1").arg(k), 1, "lost"),
                QString::number(k));
        EXPECT_EQ(ini_utf8::ini_value(file, "Process", QString("key%1").arg(k), 1, "lost"),
                  QString::number(k));
    }
}

// --- the caller-ID program's line-editing version ---

TEST_F(Settings, LinesEditing) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        const char* section;
        const char* key;
        int mode;
        const char* value;
        // Mode 1 returns the value found or the default just written; mode 0 returns an empty
        // text.
        const char* result;
        const char* after;
    };
    // A header must start its line, but text after the bracket is allowed, and "=" must follow the
    // key directly. A new key goes right below the header, not at the section's end. A value is
    // returned with its blanks but without the line end: "PORT= 3 \r\n" gives " 3 ". Writing in
    // place takes over the caller's spelling, so "Port=2" becomes "port=9".
    const Case cases[] = {
        {"missing file", nullptr, "device", "port", 1, "1", "1", "[device]\nport=1\n"},
        {"inserted below its header", "[device]\nspeed=9600\n[other]\nx=1\n", "device", "port", 1, "3", "3",
         "[device]\nport=3\nspeed=9600\n[other]\nx=1\n"},
        {"indented header not recognised", " [device]\nport=5\n", "device", "port", 1, "1", "1",
         " [device]\nport=5\n[device]\nport=1\n"},
        {"blanks around = not recognised", "[device]\nport = 3\n", "device", "port", 1, "7", "7",
         "[device]\nport=7\nport = 3\n"},
        {"found: value as written, file untouched", "[Device] old\r\nPORT= 3 \r\n", "device", "port", 1, "1",
         " 3 ", "[Device] old\r\nPORT= 3 \r\n"},
        {"written in place", "[a]\nx=1\nPort=2\ny=3\n", "a", "port", 0, "9", "", "[a]\nx=1\nport=9\ny=3\n"},
        {"first section of a name only", "[a]\nx=1\n[a]\ny=2\n", "a", "y", 1, "0", "0",
         "[a]\ny=0\nx=1\n[a]\ny=2\n"},
        {"search ends at next header", "[a]\n[b]\nk=1\n", "a", "k", 1, "2", "2", "[a]\nk=2\n[b]\nk=1\n"},
        {"comments kept, no escaping", "; c\n", "s", "k", 0, "a\\+b", "", "; c\n[s]\nk=a\\+b\n"},
    };
    for (const Case& c : cases) {
        const QString file = path("tapi.ini");
        // Removed first, so the case without a file really starts with none.
        QFile::remove(file);
        if (c.before) write_bytes(file, c.before);
        EXPECT_EQ(ini_lines::ini_value(file, c.section, c.key, c.mode, c.value), c.result) << c.name;
        EXPECT_EQ(read_bytes(file), QByteArray(c.after)) << c.name;
    }
}

TEST_F(Settings, LinesErrorsReachTheCaller) {
    const QString file = path("no/such/folder/tapi.ini");
    try {
        ini_lines::ini_value(file, "device", "port", 1, "1");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message has to name the full path, so that whoever catches the error can tell which
        // file failed.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(file)) << e.what();
    }
}

}  // namespace
