#pragma once
// A kiosk session on a temporary installation with its own embedded database, driven the way the
// web server drives it: fields applied, then the event checked and dispatched.

#include "park/Unit2.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace session_test {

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

    // An event as the browser sends it; throws web::EventRefused when the form refuses it.
    void send(const QString& control, const QString& kind, const std::map<QString, QString>& fields = {},
              int which = 0, const QString& value = QString());
    void tick() { send("IWTimer1", "timer"); }
    void click(const QString& control) { send(control, "click"); }
    QString text(const QString& control) { return form->control(control).text(); }
    bool visible(const QString& control) { return form->control(control).visible(); }
    // The name of the on-screen key with this caption.
    QString key(QChar caption);

    QString root;          // the installation's base folder
    QString program_file;  // its program file
    QString database;      // its database file
    std::unique_ptr<park::Tmainpark> form;

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<db::Connection> other_;
    static QString template_db_;
    static std::unique_ptr<QTemporaryDir> suite_dir_;
};

}  // namespace session_test
