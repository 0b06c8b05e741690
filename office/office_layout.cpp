// The office page as designed: the view buttons across the top, one region per view below them,
// and the user window over a black cover until the login.

#include "office/OfficeForm.h"

namespace office {

namespace {

const QString kArial = QStringLiteral("Arial");
const QColor kPanel(20, 114, 168);
const QColor kHighlight(128, 215, 218);
// The page width in pixels. The view area, the cover and the centring of the user window are
// derived from it, but the view buttons and the controls inside the views have fixed positions
// that must be adapted by hand.
const int kWidth = 960;

web::Font arial(int size) {
    return web::Font{kArial, size, false};
}

}  // namespace

// Builds the static page once. Children refer to their parent by its name, so renaming a region
// means changing each child that names it. The views, the cover and the user window are all
// created hidden, and the login code decides which of them appears first.
void OfficeForm::create_controls() {
    setPageBackground(Qt::black);

    struct ViewButton {
        const char* name;
        const char* caption;
    };
    int left = 10;
    // The order of this list is the order on screen. Each step of 188 is a button of 180 and a gap
    // of 8, so the five start at 10, 198, 386, 574 and 762 and the last ends at 942. A sixth would
    // run past the page width of 960.
    for (const ViewButton& b :
         {ViewButton{"b_takings", "Εισπράξεις"}, ViewButton{"b_stays", "Στάθμευση τώρα"},
          ViewButton{"b_preview", "Τιμοκατάλογος"}, ViewButton{"b_reprint", "Επανεκτύπωση"},
          ViewButton{"b_export", "Εξαγωγή CSV"}}) {
        auto& button = add(web::Kind::Button, b.name, QString(), QRect(left, 10, 180, 50));
        button.setText(QString::fromUtf8(b.caption));
        button.setFont(arial(16));
        left += 188;
    }
    auto& signedInUser = add(web::Kind::Label, "user_name", QString(), QRect(10, 64, 600, 22));
    signedInUser.setFont(arial(10));
    signedInUser.setColor(Qt::white);

    // All views share this rectangle, so only one should be visible at a time. It is 940 wide and
    // 520 high; grids placed at 10 with a width of 920 leave the same margin on both sides, and
    // the lowest grids end at 510.
    const QRect body(10, 90, kWidth - 20, 520);
    auto region = [&](const char* name) -> web::Control& {
        auto& r = add(web::Kind::Region, name, QString(), body);
        r.setBackground(kPanel);
        r.setVisible(false);
        return r;
    };
    // Returns the new label so that a caller can override the defaults, as the preview price does
    // with its larger font. Captions arrive as UTF-8 bytes, hence the conversion.
    auto label = [&](const char* name, const QString& parent, const QRect& at,
                     const char* text) -> web::Control& {
        auto& l = add(web::Kind::Label, name, parent, at);
        l.setText(QString::fromUtf8(text));
        l.setFont(arial(14));
        l.setColor(Qt::white);
        return l;
    };
    // Sets only the look. The columns are left to the caller, since each grid has its own.
    auto grid = [&](const char* name, const QString& parent, const QRect& at) -> web::Control& {
        auto& g = add(web::Kind::Grid, name, parent, at);
        g.setFont(arial(12));
        g.setBackground(Qt::white);
        return g;
    };
    auto edit = [&](const char* name, const QString& parent, const QRect& at) -> web::Control& {
        auto& e = add(web::Kind::Edit, name, parent, at);
        e.setFont(arial(14));
        return e;
    };
    auto button = [&](const char* name, const QString& parent, const QRect& at,
                      const char* text) -> web::Control& {
        auto& b = add(web::Kind::Button, name, parent, at);
        b.setText(QString::fromUtf8(text));
        b.setFont(arial(14));
        return b;
    };

    // Takings of a day.
    region("takings_view");
    label("day_caption", "takings_view", QRect(10, 12, 80, 30), "Ημέρα:");
    edit("day", "takings_view", QRect(90, 8, 160, 34));
    button("b_day", "takings_view", QRect(260, 8, 120, 34), "Προβολή");
    auto& takingsGrid = grid("takings", "takings_view", QRect(10, 52, 920, 458));
    takingsGrid.setColumns({QStringLiteral("Ανά"), QStringLiteral("Όνομα"), QStringLiteral("Παραστατικά"),
                            QStringLiteral("Πωλήσεις"), QStringLiteral("Ακυρώσεις"),
                            QStringLiteral("Καθαρά")});
    // Alignments are listed in the order of the columns above, so a column added or moved there
    // needs the same change here. The count and the three amounts are set to the right so that
    // their digits line up.
    takingsGrid.setColumnAligns({web::Align::Left, web::Align::Left, web::Align::Right, web::Align::Right,
                                 web::Align::Right, web::Align::Right});

    // The car park now.
    region("stays_view");
    label("stays_caption", "stays_view", QRect(10, 8, 600, 26), "Οχήματα μέσα");
    // Ends at 336, which leaves room for the subscriptions caption at 344 and its grid from 372 to
    // 510. Making this grid taller means moving both.
    auto& staysGrid = grid("stays", "stays_view", QRect(10, 36, 920, 300));
    staysGrid.setColumns({QStringLiteral("Πινακίδα"), QStringLiteral("Είσοδος"), QStringLiteral("Διάρκεια"),
                          QStringLiteral("Υπηρεσία"), QStringLiteral("Τιμή"), QStringLiteral("Θέση")});
    staysGrid.setColumnAligns({web::Align::Left, web::Align::Left, web::Align::Right, web::Align::Left,
                               web::Align::Right, web::Align::Left});
    label("subscriptions_caption", "stays_view", QRect(10, 344, 600, 26), "Συνδρομές σε ισχύ σήμερα");
    grid("subscriptions", "stays_view", QRect(10, 372, 920, 138))
        .setColumns({QStringLiteral("Πινακίδα"), QStringLiteral("Από"), QStringLiteral("Έως")});

    // The price of a stay before it happens.
    region("preview_view");
    label("service_caption", "preview_view", QRect(10, 12, 140, 30), "Υπηρεσία:");
    add(web::Kind::ComboBox, "service", "preview_view", QRect(150, 8, 400, 34)).setFont(arial(14));
    label("entry_caption", "preview_view", QRect(10, 56, 140, 30), "Είσοδος:");
    edit("entry_time", "preview_view", QRect(150, 52, 220, 34));
    label("exit_caption", "preview_view", QRect(10, 100, 140, 30), "Έξοδος:");
    edit("exit_time", "preview_view", QRect(150, 96, 220, 34));
    button("b_price", "preview_view", QRect(390, 96, 160, 34), "Υπολογισμός");
    // Created empty, as is the line below it, because there is no price to show until one has been
    // calculated.
    label("preview_price", "preview_view", QRect(10, 144, 900, 34), "").setFont(arial(20));
    label("preview_line", "preview_view", QRect(10, 180, 900, 26), "");
    grid("preview_analysis", "preview_view", QRect(10, 212, 920, 298))
        .setColumns({QStringLiteral("Ανάλυση")});
    create_tariff_check_controls();

    // A document's receipt or ticket printed again.
    region("reprint_view");
    label("type_caption", "reprint_view", QRect(10, 12, 140, 30), "Παραστατικό:");
    add(web::Kind::ComboBox, "reprint_type", "reprint_view", QRect(150, 8, 500, 34)).setFont(arial(14));
    label("number_caption", "reprint_view", QRect(10, 56, 140, 30), "Αριθμός:");
    edit("reprint_number", "reprint_view", QRect(150, 52, 160, 34));
    button("b_reprint_go", "reprint_view", QRect(330, 52, 200, 34), "Εκτύπωση ξανά");
    label("reprint_status", "reprint_view", QRect(10, 100, 900, 30), "");

    // User window over a black cover, as on the kiosk page.
    auto& cover = add(web::Kind::Rectangle, "blackscreen", QString(), QRect(0, 0, kWidth, 620));
    cover.setBackground(Qt::black);
    // The cover must stay above the views and below the user window, which has 1002. With the two
    // values reversed, the cover would hide the code field and nobody could log in. Its height of
    // 620 reaches past the views, which end at 610.
    cover.setZ(999);
    cover.setVisible(false);
    // Its title tells the office's login from the kiosk's, whose window looks the same.
    auto& users = add(web::Kind::Region, "userwin", QString(), QRect((kWidth - 405) / 2, 100, 405, 357));
    // The window is centred by integer division: 960 less 405 is 555, and half of that gives a
    // left edge of 277.
    users.setBackground(kPanel);
    users.setBorder(3, Qt::white);
    users.setZ(1002);
    users.setVisible(false);
    auto& title = add(web::Kind::Label, "userwin_title", "userwin", QRect(20, 8, 362, 30));
    title.setText(QStringLiteral("Γραφείο: είσοδος χρήστη"));
    title.setFont(web::Font{kArial, 18, true});
    title.setColor(Qt::white);
    auto& userList = add(web::Kind::Grid, "userlist", "userwin", QRect(20, 52, 362, 205));
    // One column with an empty heading, so the grid serves as a plain list of users.
    userList.setColumns({QString()});
    userList.setFont(arial(18));
    userList.setHighlightColor(kHighlight);
    auto& code = add(web::Kind::Edit, "password", "userwin", QRect(20, 276, 201, 61));
    code.setFont(arial(34));
    code.setPassword(true);
    auto& enter = add(web::Kind::Button, "login", "userwin", QRect(238, 276, 144, 61));
    enter.setText(QStringLiteral("Είσοδος"));
    enter.setFont(arial(20));

    // Keeps the view current with the documents the kiosks write.
    add(web::Kind::Timer, "tick", QString(), QRect()).setInterval(1000);

    // These controls have no parent region, so the backup line stays in place whichever view is
    // open.
    add_backup_controls();

    addModalPanel("userwin");
}

}  // namespace office
