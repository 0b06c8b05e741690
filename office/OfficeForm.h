#pragma once
// The office page at "/$/office": the day's takings, the car park now, the price of any stay
// before it happens, the CSV export and a reprint of a document's receipt or ticket. It writes
// nothing to the database.

#include "office/takings.h"
#include "park/Unit2.h"
#include "platform/web/form.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace office {

class OfficeForm : public web::Form {
  public:
    // programFile as for the kiosk page: the installation's settings and database are found from it.
    explicit OfficeForm(const QString& programFile);
    ~OfficeForm() override;

    // The page address the host serves this form at.
    static constexpr const char* kPath = "/$/office";

    // ---- layout (office_layout.cpp) ----
    void create_controls();

    // ---- login (office_login.cpp) ----
    void bind_login();
    void show_login();
    void userlistClick(const web::Event& e);
    void passwordKeyDown(const web::Event& e);
    void loginClick(const web::Event& e);

    // ---- views (office_views.cpp) ----
    void bind_views();
    void show_view(const QString& region);
    void tickTimer(const web::Event& e);
    void refresh_view();
    // Takings of the day in the day field.
    void show_takings();
    Takings day_takings(const QDate& day);
    // Open stays with the price so far under each service, and the subscriptions valid today.
    void show_stays();
    // The services of the parking group, as the kiosk lists them.
    struct Service {
        int Aa = 0;
        QString Perigrafh, Shmeivseis;
        double Lianikh = 0, fpaT = 0;
    };
    std::vector<Service> services();
    // The price of a stay under a service, by the kiosk's pricing; entry is taken to the minute.
    tariff::Cost price(const Service& service, const QDateTime& entry, const QDateTime& exit,
                       bool fromSubscription);
    void previewClick(const web::Event& e);
    QString money(double value) const;

    // ---- export (office_export.cpp) ----
    void exportClick(const web::Event& e);
    std::vector<QStringList> export_rows(const QDate& day);

    // ---- reprint (reprint.cpp) ----
    void reprintClick(const web::Event& e);
    // Prints the receipt or ticket of a document again; false when there is no such document.
    bool reprint(int type, int number);
    // The document the last reprint printed, as the printout was given it.
    const park::PrintedDocument& printed() const { return kiosk_->printed_document; }

  private:
    // A kiosk session of the office's own, never shown: it reads the installation's settings,
    // opens the database, keeps the users and checks the code, exactly as a kiosk page does.
    std::unique_ptr<park::Tmainpark> kiosk_;
    QDate day_;               // the day the takings show
    QString view_;            // the region shown
    int seen_generator_ = 0;  // document generator when the view was last read
    bool look_again_ = false;
    int shown_minute_ = -1;  // minute of the clock at the last tick
    std::map<int, QString> names(const db::Statement& statement);
    void log(const QString& line);
};

}  // namespace office
