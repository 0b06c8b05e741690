#pragma once
// Tmainpark: the kiosk form of one browser session. Its handlers live in the .cpp files of this
// folder, named by what they do; each section below belongs to one of them.

#include "common/captions.h"
#include "park/camera_gates.h"
#include "park/camera_settings.h"
#include "park/checkin_offer.h"
#include "park/document_writer.h"
#include "park/gate_actions.h"
#include "park/login_guard.h"
#include "park/login_panel.h"
#include "park/parked_list_reads.h"
#include "park/plate_check.h"
#include "park/printing.h"
#include "park/session_settings.h"
#include "park/tariff_calc.h"
#include "park/user_login.h"
#include "platform/db/database.h"
#include "platform/db/event_watch.h"
#include "platform/print/system_printers.h"
#include "platform/web/form.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TLogDisk;

namespace park {

// The shared start-up values (folders, settings.ini, the connection, park.ini) are the form's own
// members, as the handlers read them.
class Tmainpark : public web::Form, public CaptionTarget, public SessionSettings {
  public:
    // programFile: the program's own file (QCoreApplication::applicationFilePath() in the
    // program); the folders and settings files are found from it. Runs the whole session start:
    // an error escaping from here ends the session's start and reaches the browser. The
    // session's printouts go to sessionPrinter.
    explicit Tmainpark(const QString& programFile, print::Printer& sessionPrinter = print::systemPrinters());
    ~Tmainpark() override;

    // ---- the controls the handlers use, bound once when the page is designed ----
    // (the on-screen keys are reached through the event that names them)
  private:
    // Designs the page before any member below looks its control up.
    const bool designed_ = (create_controls(), true);

  public:
    // The main region and what lies on it
    web::Control& IWRegion1 = control(QStringLiteral("IWRegion1"));
    web::Control& IWDBLabel1 = control(QStringLiteral("IWDBLabel1"));
    web::Control& pinakida = control(QStringLiteral("pinakida"));
    web::Control& diarkeiac = control(QStringLiteral("diarkeiac"));
    web::Control& diarkeia = control(QStringLiteral("diarkeia"));
    web::Control& wra = control(QStringLiteral("wra"));
    web::Control& kataxvrhsh = control(QStringLiteral("kataxvrhsh"));      // the register image
    web::Control& allaghxrhsth = control(QStringLiteral("allaghxrhsth"));  // the change-user image
    web::Control& IWButton26 = control(QStringLiteral("IWButton26"));      // "<"
    web::Control& IWTimer1 = control(QStringLiteral("IWTimer1"));
    web::Control& listapin = control(QStringLiteral("listapin"));
    web::Control& blackscreen = control(QStringLiteral("blackscreen"));
    // The hidden memo of the price analysis (the text itself is price_analysis)
    web::Control& price_analysis_memo = control(QStringLiteral("price_analysis"));
    // The service list panel
    web::Control& proionta = control(QStringLiteral("proionta"));
    web::Control& listaproiontvn = control(QStringLiteral("listaproiontvn"));
    web::Control& select_document = control(QStringLiteral("select_document"));
    web::Control& select_payment = control(QStringLiteral("select_payment"));
    // The user window
    web::Control& userwin = control(QStringLiteral("userwin"));
    web::Control& userlist = control(QStringLiteral("userlist"));
    web::Control& password = control(QStringLiteral("password"));
    web::Control& IWButton25 = control(QStringLiteral("IWButton25"));
    // The message panel
    web::Control& messagedlg_ = control(QStringLiteral("messagedlg_"));
    web::Control& messagetext = control(QStringLiteral("messagetext"));
    web::Control& IWLabel2 = control(QStringLiteral("IWLabel2"));
    web::Control& park_position = control(QStringLiteral("park_position"));
    web::Control& cust_type = control(QStringLiteral("cust_type"));
    web::Control& IWButton2 = control(QStringLiteral("IWButton2"));  // "Ναι"
    web::Control& IWButton1 = control(QStringLiteral("IWButton1"));  // "Όχι"
    web::Control& akyrwtikob = control(QStringLiteral("akyrwtikob"));
    web::Control& paramonh = control(QStringLiteral("paramonh"));

    // ---- form layout and session start (layout.cpp, session_start.cpp) ----

    // The page as designed: every control in component order, panels hidden. Runs once, before
    // the control members below are bound.
    void create_controls();
    // Captions of the buttons and labels, in component order, for the language file.
    std::vector<Component> captionComponents() override;
    // The session start, run once before the page is first sent, in named steps below.
    void IWAppFormCreate(web::Form& sender);
    // The shared steps (session_settings.h) with the kiosk's own log lines and captions.
    void find_folders_and_log();
    // Captions of the page from the language file.
    void load_language(const SettingsIni& settings);
    // The shared choice, with a notice on the server's desktop when the company database is missing.
    void choose_database(const SettingsIni& settings);
    // The panels centred on the form; the service list fills the main region less a margin.
    void centre_panels();
    // Lays out the children of `proionta` after its size or its selectors' visibility changed:
    // the selectors sit at its bottom, the grid fills the rest.
    void align_proionta();
    // Opens the session's tables and lists; narrows the payment and document-type choices.
    void open_session_tables();
    // Shows a notice on the server's desktop and returns when it is closed; empty without a
    // desktop (the notice then goes to the log and standard error). Set by the host program.
    static std::function<void(const QString&)> desktop_notice;

    // Designed client size of the form; panels are centred on it.
    static constexpr int form_width = 855;
    static constexpr int form_height = 511;
    // Names of the on-screen keys, left to right, upper row first.
    static const QStringList& letter_keys();  // captions A B E Z H I K M N O P T Y X
    static const QStringList& digit_keys();   // captions 1 .. 9, 0

    std::unique_ptr<TLogDisk> logdisk;

    db::Result eidhpar;        // document-type list (narrowed to `outbound` when it lists several)
    db::Result diakanonismos;  // offered payment methods (narrowed to `payment` when it lists several)
    db::Result monades;        // units of measure

    // ---- users and login (users.cpp) ----

    using User = park::User;
    std::vector<User> xrhstes;  // all users, database order
    int xrhstes_current = -1;   // index of the current user; -1 while there are none

    bool has_users() const { return !xrhstes.empty(); }
    int current_user_id() const;  // `Aa` of the current user; 0 without users
    // Binds the handlers of users, list, clock and keyboard; the constructor calls it once.
    void bind_session_handlers();
    void allaghxrhsthClick(const web::Event& e);
    void userlistColumns0Click(const web::Event& e);
    void passwordAsyncKeyDown(const web::Event& e);
    void IWButton25Click(const web::Event& e);
    void show_current_user();
    // The user window as the panel the office page shares (login_panel.h).
    login_panel::Controls login_controls();
    LoginGuard::Mistakes login_mistakes;  // this page's wrong codes
    // While the user window is up the page shows nothing of the car park.
    bool login_pending();
    void hide_parked_data();
    // Writes the log lines held since the page was loaded; from then on lines go out at once.
    void write_held_log();

    // ---- parked list and clock (parked_list.cpp) ----

    int prevage = 0;               // generator value the list was last loaded for; -1 after a failed read
    QString pinakidadate;          // entry-time text of the row chosen last
    bool list_look_again = false;  // reload once more on the tick after a change
    std::shared_ptr<ParkedListReads> list_reads;           // the program's reads of this list
    std::shared_ptr<const ParkedRows> list_shown;          // the cars the list shows, in its order
    ParkedListReads::Clock::time_point list_read_began{};  // when the read the list shows began
    std::shared_ptr<db::EventWatch> document_changes;      // the program's notices of changed documents
    // Their count at the last tick and at the one before; none while nobody listened.
    std::optional<uint64_t> changes_seen, changes_before;
    // The tick's period: how long after a read its look once more begins.
    static constexpr std::chrono::seconds kLookAgainAfter{1};
    void IWTimer1AsyncTimer(const web::Event& e);
    // A tick that will ask the database nothing (no user yet, or no document changed and no
    // camera car to take) is answered on the thread that read it.
    bool answersAtOnce(const web::Event& e) override;
    // No document changed over the last two ticks and the list needs no read.
    bool documents_quiet(std::optional<uint64_t> changes) const;
    // Why the list is read again: the timer saw the generator move, the timer looks once more
    // after a change, or this page wrote a document.
    enum class Refill { GeneratorMoved, LookAgain, AfterOwnDocument };
    void fill_list(Refill why);
    ParkedListReads::Read read_parked_list();  // reads the open stays now and shares the read
    void listapinAsyncClick(const web::Event& e);
    void lista_click();
    // The line that tells a signed-in attendant a backup failed (backup_line.cpp).
    void add_backup_line();
    void show_backup_line();

    // ---- plate input and on-screen keyboard (keyboard.cpp) ----

    void IWButton3AsyncClick(const web::Event& e);   // any letter key
    void IWButton12AsyncClick(const web::Event& e);  // any digit key
    void IWButton26Click(const web::Event& e);       // "<"
    void pinakidaAsyncKeyDown(const web::Event& e);
    void pinakidaSubmit(const web::Event& e);
    void messagetextAsyncClick(const web::Event& e);
    void refreshpage();

    // ---- check-in (checkin.cpp) ----

    QString sxetikopar;  // Aa of the open entry document found by the check; empty: not in
    QString sxetikoar;   // its reference text: abbreviation, blank, series, "#", number
    bool from_subscription = false;
    QDateTime apohmera;  // entry time of the document being printed

    // Binds the register image, the panel's buttons, the service list and the selectors.
    void bind_business_handlers();
    void kataxvrhshClick(const web::Event& e);
    // The tone of an arriving or leaving car (tone.cpp).
    void sound_tone(int hertz, int milliseconds);
    // Checks the plate and offers an entry or a check-out; without an argument, the plate field.
    void kataxvrhsh_script();
    void kataxvrhsh_script(const QString& typed);
    // Its steps around the check (plate_check.h): the last check's state cleared; the open stay
    // found kept (sxetikopar and the rest, with the plate as stored); the subscription found
    // shown; the panels of the offer.
    void forget_last_check();
    void show_open_stay(const PlateCheck& check);
    void show_subscription(const Subscription& found);
    void show_offer(CheckinOffer offer);
    // The settings the check of a plate reads, and the page's column widths.
    PlateCheckRules plate_check_rules();
    // The settings the entry, the sale and the cancellation read (gate_actions.h).
    GateRules gate_rules();
    ColumnWidths column_widths;  // of the documents' plate and position columns, once read
    int cancel_horizon = -1;     // the newest document key when the panel was opened
    // "Όχι" (tag 0), "Ναι" (tag 1), "Παραμονή" (tag 2).
    void IWButton2Click(const web::Event& e);
    void entry_branch();
    void preset_selectors();
    static QString perigrafhsxetikou(const QString& title);
    QString chosen_payment() const;    // `Plhrvmh` of a new document; empty: nothing chosen
    QString chosen_sale_type() const;  // the outbound type in use
    QString first_sale_type() const;   // the outbound type the selector offers first
    // The fixed item of every entry line (productcode).
    documents::Item entry_item() const;

    // ---- tariff and cost (tariff.cpp) ----

    // One row of the service list with the price it showed and the analysis behind that price.
    struct Service {
        int Aa = 0;
        QString Kvdikos, Perigrafh, Shmeivseis, monada_;
        double Lianikh = 0, fpaT = 0;
        int Monada = 0;
        double curprice = 0;
        QStringList analysis;
        bool uncovered = false;  // time-priced, and no tariff line charges the stay
    };
    std::vector<Service> apouhkh;  // the services offered now
    int apouhkh_current = -1;      // the chosen (current) service
    // The analysis of the current service: the hidden memo shows it, the log and receipt take it.
    QString price_analysis;

    // Loads a service list and prices every row for the stay at hand.
    void load_services(const db::Result& rows);
    // Entry time of the stay being checked out, to the minute; invalid while there is none.
    QDateTime stay_entry() const;
    // Prices one row through tariff::item_price; the row keeps the analysis behind its price.
    void apouhkhCalcFields(Service& item, const QDateTime& entry);
    void show_price_analysis(const QString& analysis);
    void listaproiontvnColumns0Click(const web::Event& e);
    const Service* current_service() const;
    // The current service as a sale records it; none when nothing is chosen.
    std::optional<SaleService> chosen_sale_service() const;

    // ---- check-out and sale document (checkout.cpp) ----

    void checkout(int tag);
    // Back at rest after a write: plate cleared, list reloaded, panels hidden.
    void back_to_rest(int documentId);
    // After a document is written: its printouts, then back at rest even when printing fails.
    void print_and_rest(int documentId, const QDateTime& entryTime, const QString& analysis,
                        Printout printout, const QString& reference);

    // ---- plate cameras (camera_page.cpp) ----

    // The installation's cameras; null without any, and then the page is as it always was.
    std::shared_ptr<const CameraSettings> cameras;
    QString camera_gate;               // the gate this page belongs to; empty: none
    bool camera_gate_known = false;    // looked up on the first tick (the start address is set by then)
    std::uint64_t camera_handled = 0;  // the newest car of the gate this page has taken
    std::uint64_t camera_car = 0;      // the car whose plate the field shows; 0: none
    int camera_version = 0;            // the read of that car shown
    QString camera_plate;              // the field's text as the camera filled it
    std::int64_t camera_read_id = 0;   // the kept read of that car; 0: not kept (yet)
    // Reads cameras.ini and, with cameras, adds the picture and the note beside the plate field.
    void prepare_cameras();
    // On the tick: the gate's next car into the field, or shown as waiting while the attendant
    // types or has a panel open; an update of the car in the field refreshes it.
    void camera_tick();
    bool attendant_busy() const;
    // The camera part of the tick has nothing to take: no new car, no newer read of the one shown.
    bool camera_tick_quiet();
    void take_camera_read(const GateRead& read);
    void show_camera_read(const GateRead& read, const QString& plate);
    // Why a read needs the attendant's eye ("" when it does not): low confidence or a plate that
    // breaks the plate rules.
    QString camera_doubt(const QString& plate, double confidence) const;
    // A document was written while the camera's car was in the field: its kept read takes the
    // document and its plate. The car is done either way.
    void camera_document_written(int documentId);
    // The car in the field is done with (written, declined or gone): later reads start afresh.
    void camera_car_done();

    // ---- cancellation (cancel.cpp) ----

    void akyrwtikobClick(const web::Event& e);
    // Whether the database keeps each sale's price analysis (checked, and the table added, at start).
    bool keeps_analysis = false;

    // ---- printing (printouts.cpp) ----

    print::Printer& printer;
    // The document just written, as its printouts show it. The handler that wrote it fills it
    // with load_printed_document (entry time and price analysis from the session) and then calls
    // printreceipt and printbook. Both throw std::runtime_error when the printout fails.
    PrintedDocument printed_document;
    void load_printed_document(int aa, const QDateTime& entryTime, const QString& analysis);
    void printreceipt(Printout printout, const QString& eis1);
    void printbook(Printout printout, const QString& eis1);
    void print_log(const QString& line);
};

}  // namespace park
