#pragma once
// A kiosk session on a temporary installation with its own embedded database, driven through the
// web server's own event handling, so a test sees what a page would get.

#include "park/Unit2.h"

#include "platform/db/database.h"
#include "platform/print/printer.h"
#include "platform/web/event_pipeline.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace session_test {

// An error escaped a handler. The page would show it as an alert and go on; a test is stopped,
// so that no fault passes unseen.
struct HandlerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Carries an event to a page as the web server does and returns the reply. Throws
// web::EventRefused when the form refuses the event and HandlerError when its handler failed.
web::EventReply send_to(web::Form& page, const QString& control, const QString& kind,
                        const std::map<QString, QString>& fields = {}, int which = 0,
                        const QString& value = QString());

class SessionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Writes park.ini lines before the session starts (the rest fill in with their defaults).
    void park_ini(const QString& lines);
    // Starts the session: the whole session start of the form runs.
    park::Tmainpark& start();

    // Another program on the same database.
    db::Connection& other();
    void add_user(int aa, const QString& name, const QString& code);
    // An entry document of the default inbound type written and committed by another connection.
    int add_stay(const QString& plate, const QDateTime& entry, const QString& position = QString(),
                 int type = 94);

    // An event to the session's page, as send_to. What the page is told is kept for told().
    web::EventReply send(const QString& control, const QString& kind,
                         const std::map<QString, QString>& fields = {}, int which = 0,
                         const QString& value = QString());
    web::EventReply tick() { return send("IWTimer1", "timer"); }
    web::EventReply click(const QString& control) { return send(control, "click"); }
    // What the page has been told since the last call: the replies to the events sent since, and
    // what the form holds for its next reply besides.
    web::Form::Pending told();
    QString text(const QString& control) { return form->control(control).text(); }
    bool visible(const QString& control) { return form->control(control).visible(); }
    // The name of the on-screen key with this caption.
    QString key(QChar caption);

    QString root;                       // the installation's base folder
    QString program_file;               // its program file
    QString database;                   // its database file
    print::Printer* printer = nullptr;  // where the session prints; the system's printers when null
    std::unique_ptr<park::Tmainpark> form;

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<db::Connection> other_;
    web::Form::Pending told_;
    static QString template_db_;
    static std::unique_ptr<QTemporaryDir> suite_dir_;
};

}  // namespace session_test
