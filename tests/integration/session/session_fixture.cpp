#include "session_fixture.h"

#include "park/login_guard.h"
#include "tests/integration/db/scratch_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

namespace session_test {

QString SessionTest::template_db_;
std::unique_ptr<QTemporaryDir> SessionTest::suite_dir_;

void SessionTest::SetUpTestSuite() {
    suite_dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(suite_dir_->isValid());
    // The shared lock folder may belong to another account; the embedded engine needs its own then.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") &&
        !QFileInfo(QStringLiteral("/tmp/firebird")).isWritable() &&
        QFileInfo::exists(QStringLiteral("/tmp/firebird"))) {
        QDir().mkpath(suite_dir_->filePath("fblock"));
        qputenv("FIREBIRD_LOCK", suite_dir_->filePath("fblock").toUtf8());
    }
    template_db_ = suite_dir_->filePath("template.fdb");
    QString output;
    ASSERT_EQ(dbtest::runCreateDb({QStringLiteral("--schema-only"), template_db_}, &output), 0)
        << output.toStdString();
}

void SessionTest::TearDownTestSuite() {
    suite_dir_.reset();
}

void SessionTest::SetUp() {
    // The login guard is the whole process's: each test starts without the mistakes of the last.
    park::LoginGuard::shared().forget_all();
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    root = dir_->path() + "/";
    // A program in a folder named after itself shares the folder above as its base folder.
    ASSERT_TRUE(QDir().mkpath(root + "ornis_park"));
    ASSERT_TRUE(QDir().mkpath(root + "dbs"));
    program_file = root + "ornis_park/ornis_park";
    database = root + "dbs/main.fdb";
    ASSERT_TRUE(QFile::copy(template_db_, database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("APPDATA", (root + "appdata").toUtf8());
}

// The page and the second connection go before dir_, whose removal deletes the database file they
// work on.
void SessionTest::TearDown() {
    told_ = {};
    form.reset();
    other_.reset();
    dir_.reset();
}

// Each call rewrites the whole file, so several settings belong in one call, separated by
// newlines.
void SessionTest::park_ini(const QString& lines) {
    QFile f(root + "ornis_park/park.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[General]\n" + lines + "\n").toUtf8());
}

// On a repeated call the new page is built before the old one is destroyed. What construction left
// pending is dropped, so told() reports only what happens afterwards.
park::Tmainpark& SessionTest::start() {
    form = printer ? std::make_unique<park::Tmainpark>(program_file, *printer)
                   : std::make_unique<park::Tmainpark>(program_file);
    form->takePending();
    told_ = {};
    return *form;
}

// Opened at the first use and kept until TearDown, apart from the page, so its writes reach the
// page as another program's would.
db::Connection& SessionTest::other() {
    if (!other_) {
        db::ConnectParams params;
        params.file = database;
        other_ = db::Connection::open(params);
    }
    return *other_;
}

void SessionTest::add_user(int aa, const QString& name, const QString& code) {
    other().execute(R"(insert into "xrhstes" ("Aa", "Onoma", "Kvdikos") values (?, ?, ?))",
                    {int64_t{aa}, name, code});
}

// Returns the drawn number so that a test can later update or close that very row. A null position
// is bound as an empty Value, an empty but non-null string as text.
int SessionTest::add_stay(const QString& plate, const QDateTime& entry, const QString& position, int type) {
    int aa = 0;
    other().unitOfWork([&](db::Executor& tx) {
        // A Firebird generator stands outside transaction control: it has moved for every
        // connection before this insert commits.
        aa = static_cast<int>(tx.query(R"(select gen_id("gen_pvlhseis_id", 1) as "n" from rdb$database)")
                                  .rows.at(0)
                                  .toInt("n"));
        tx.execute(R"(insert into "pvlhseis" ("Aa", "Hmeromhnia", "Parastatiko", "Pinakida", "Sxetika")
                      values (?, ?, ?, ?, ?))",
                   {int64_t{aa}, entry, int64_t{type}, plate,
                    position.isNull() ? db::Value{} : db::Value{position}});
    });
    return aa;
}

namespace {

// Tests name the kind as the page sends it; a name the server would answer with 400 stops the test.
web::EventReply deliver(web::Form& page, const QString& control, const QString& kind,
                        const std::map<QString, QString>& fields, int which, const QString& value) {
    const std::optional<web::EventKind> known = web::eventKindFromWire(kind);
    if (!known) throw std::invalid_argument("no event kind '" + kind.toStdString() + "'");
    return web::handleEvent(page, web::EventRequest{web::Event{control, *known, which, value}, fields});
}

void raise(const web::EventReply& reply) {
    if (reply.refused) throw web::EventRefused(reply.refused->toStdString());
    if (reply.handlerError) throw HandlerError(reply.handlerError->toStdString());
}

void add(web::Form::Pending& to, const web::Form::Pending& from) {
    for (const auto& [control, properties] : from.changes)
        to.changes[control].insert(properties.begin(), properties.end());
    // The last focus named wins: "password" followed by a reply without focus stays "password".
    if (!from.focus.isEmpty()) to.focus = from.focus;
    to.alerts += from.alerts;
    to.tones.insert(to.tones.end(), from.tones.begin(), from.tones.end());
    to.scripts += from.scripts;
    to.fullRefresh = to.fullRefresh || from.fullRefresh;
}

}  // namespace

// Leaves told_ alone, so a second page's changes are found only in the returned reply.
web::EventReply send_to(web::Form& page, const QString& control, const QString& kind,
                        const std::map<QString, QString>& fields, int which, const QString& value) {
    web::EventReply reply = deliver(page, control, kind, fields, which, value);
    raise(reply);
    return reply;
}

web::EventReply SessionTest::send(const QString& control, const QString& kind,
                                  const std::map<QString, QString>& fields, int which, const QString& value) {
    web::EventReply reply = deliver(*form, control, kind, fields, which, value);
    // Gathered before raise() can throw, so told() still has what a failing event changed.
    add(told_, reply.pending);
    raise(reply);
    return reply;
}

web::Form::Pending SessionTest::told() {
    add(told_, form->takePending());
    return std::exchange(told_, web::Form::Pending{});
}

QString SessionTest::key(QChar caption) {
    // Matches the caption shown now, so a renamed key is found by its new text.
    for (const QString& name : park::Tmainpark::letter_keys() + park::Tmainpark::digit_keys())
        if (form->control(name).text() == QString(caption)) return name;
    if (caption == '<') return QStringLiteral("IWButton26");
    ADD_FAILURE() << "no key " << QString(caption).toStdString();
    return QString();
}

}  // namespace session_test
