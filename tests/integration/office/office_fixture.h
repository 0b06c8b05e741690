#pragma once
// The office page beside a kiosk session on one installation: the kiosk writes the documents
// through its own flows, the office reads them.

#include "office/OfficeForm.h"

#include "business_fixture.h"
#include "common/kelvotools.h"
#include "platform/print/recording_printer.h"

#include <QThread>

namespace office_test {

class OfficeTest : public business_test::BusinessTest {
  protected:
    void TearDown() override {
        office.reset();
        BusinessTest::TearDown();
    }

    // Opens the office page on the installation; signs in with the code when there are users.
    office::OfficeForm& open_office(const QString& code = QString()) {
        office = std::make_unique<office::OfficeForm>(program_file, office_printer);
        office->takePending();
        if (!code.isNull()) office_send("login", "click", {{"password", code}});
        return *office;
    }
    web::EventReply office_send(const QString& control, const QString& kind,
                                const std::map<QString, QString>& fields = {},
                                const QString& value = QString()) {
        return session_test::send_to(*office, control, kind, fields, 0, value);
    }
    QStringList office_cells(const QString& grid, int column) {
        QStringList out;
        for (const web::GridRow& row : office->control(grid).rows()) out << row.cells.value(column);
        return out;
    }
    // An amount as the page shows it with two decimals.
    static QString shown(double value) {
        return format_number(1, 2, false, QString::number(value, 'g', 15).toDouble());
    }
    // Cases that compare a price with the clock read twice start early in a minute.
    static void early_in_the_minute() {
        while (QTime::currentTime().second() > 50) QThread::msleep(200);
    }

    // Signs the kiosk page in as another user.
    void kiosk_user(int aa, const QString& code) {
        send("allaghxrhsth", "click");
        send("userlist", "click", {}, 0, QString::number(aa));
        send("IWButton25", "click", {{"password", code}});
        ASSERT_FALSE(visible("userwin"));
    }

    // The office's reprints, kept instead of printed.
    print::RecordingPrinter office_printer;
    std::unique_ptr<office::OfficeForm> office;
};

}  // namespace office_test
