// The kiosk page as designed: every control in component order (the language file is applied in
// that order), at its designed place and look. The panels and the black cover start hidden.

#include "park/Unit2.h"

#include <QByteArray>

namespace park {

namespace {

const QString kArial = QStringLiteral("Arial");
const QString kMono =
    QStringLiteral("Lucida Console,Lucida Sans Typewriter,monaco,Bitstream Vera Sans Mono,monospace");
const QColor kPanel(20, 114, 168);
// Also the highlight of the chosen row in the user list, so a new value changes both places.
const QColor kLetterKey(128, 215, 218);
const int kBorder = 3;  // a medium border

web::Font arial(int size) {
    return web::Font{kArial, size, false};
}

// Base64 lets the SVG text keep its quotes, spaces and angle brackets without any URL escaping.
// Its output is plain ASCII, which is why the Latin-1 conversion loses nothing.
QString svg_url(const char* svg) {
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(QByteArray(svg).toBase64());
}

// The pictures of the page, drawn as vector images so they need no files beside the program.
const char* const kLogo =
    "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='120' viewBox='0 0 300 120'>"
    "<rect width='300' height='120' fill='black'/>"
    "<circle cx='52' cy='60' r='40' fill='none' stroke='rgb(128,215,218)' stroke-width='8'/>"
    "<text x='52' y='78' font-family='Arial' font-size='52' font-weight='bold' fill='white' "
    "text-anchor='middle'>P</text>"
    "<text x='108' y='62' font-family='Arial' font-size='40' font-weight='bold' fill='white'>Ornis</text>"
    "<text x='110' y='92' font-family='Arial' font-size='20' fill='rgb(128,215,218)'>Park</text>"
    "</svg>";
const char* const kRegister =
    "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60' viewBox='0 0 60 60'>"
    "<rect x='2' y='2' width='56' height='56' rx='10' fill='rgb(40,160,70)' stroke='white' "
    "stroke-width='3'/>"
    "<path d='M15 31 L26 42 L46 19' fill='none' stroke='white' stroke-width='7' "
    "stroke-linecap='round' stroke-linejoin='round'/></svg>";
const char* const kChangeUser =
    "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60' viewBox='0 0 60 60'>"
    "<rect x='2' y='2' width='56' height='56' rx='10' fill='rgb(20,114,168)' stroke='white' "
    "stroke-width='3'/>"
    "<circle cx='30' cy='22' r='9' fill='white'/>"
    "<path d='M13 49 C13 36 47 36 47 49 Z' fill='white'/></svg>";

// On-screen keys of one row, left to right: name, caption, letter or digit.
struct Key {
    // The control name under which the key is created and which letter_keys and digit_keys hand
    // out.
    const char* name;
    const char* caption;
    // Decides both the key's colour and which of the two name lists it joins.
    bool letter;
};
// The order here is the order on screen and of creation; the numbers in the names do not follow
// it. Both rows must hold exactly 12 keys, seven letters and five digits now, because the loops
// over them count to a fixed 12.
const Key kUpperRow[] = {
    {"IWButton3", "A", true},   {"IWButton4", "B", true},   {"IWButton5", "E", true},
    {"IWButton6", "Z", true},   {"IWButton7", "H", true},   {"IWButton8", "I", true},
    {"IWButton9", "K", true},   {"IWButton12", "1", false}, {"IWButton13", "2", false},
    {"IWButton14", "3", false}, {"IWButton15", "4", false}, {"IWButton16", "5", false},
};
const Key kLowerRow[] = {
    {"IWButton10", "M", true},  {"IWButton11", "N", true},  {"IWButton22", "O", true},
    {"IWButton23", "P", true},  {"IWButton24", "T", true},  {"IWButton27", "Y", true},
    {"IWButton28", "X", true},  {"IWButton17", "6", false}, {"IWButton18", "7", false},
    {"IWButton19", "8", false}, {"IWButton20", "9", false}, {"IWButton21", "0", false},
};

}  // namespace

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid. It holds the 14 letter keys, upper row first. Inside the braces the
// arrays become plain pointers and lose their length, hence the literal 12 in the loop.
const QStringList& Tmainpark::letter_keys() {
    static const QStringList names = [] {
        QStringList n;
        for (const auto* row : {kUpperRow, kLowerRow})
            for (int i = 0; i < 12; ++i)
                if (row[i].letter) n << QString::fromLatin1(row[i].name);
        return n;
    }();
    return names;
}

// The complement of letter_keys over the same rows: a key is in exactly one of the two lists. It
// yields ten names, from the key for 1 to the key for 0.
const QStringList& Tmainpark::digit_keys() {
    static const QStringList names = [] {
        QStringList n;
        for (const auto* row : {kUpperRow, kLowerRow})
            for (int i = 0; i < 12; ++i)
                if (!row[i].letter) n << QString::fromLatin1(row[i].name);
        return n;
    }();
    return names;
}

// Builds the page from the outside in: a region is added before the controls that name it as
// parent, and a child's rectangle counts from that parent's corner. Inserting or moving an add
// call changes the component order as well as the drawing, so the language file is affected too.
void Tmainpark::create_controls() {
    setPageBackground(Qt::black);
    const QString region = QStringLiteral("IWRegion1");

    auto& main = add(web::Kind::Region, region, QString(), QRect(13, 15, 829, 481));
    main.setBackground(Qt::black);

    add(web::Kind::Image, "logotop", region, QRect(4, 0, 300, 120)).setImageUrl(svg_url(kLogo));

    auto& userCaption = add(web::Kind::Label, "IWLabel1", region, QRect(12, 144, 52, 17));
    userCaption.setText(QStringLiteral("Χρήστης:"));
    userCaption.setFont(arial(10));
    userCaption.setColor(Qt::white);
    userCaption.setAlign(web::Align::Right);
    auto& userName = add(web::Kind::Label, "IWDBLabel1", region, QRect(72, 144, 47, 17));
    userName.setFont(arial(10));
    userName.setColor(Qt::white);

    auto& plate = add(web::Kind::Edit, "pinakida", region, QRect(12, 170, 241, 61));
    plate.setFont(web::Font{kMono, 34, false});
    plate.setSubmitOnEnter(true);

    add(web::Kind::Image, "kataxvrhsh", region, QRect(258, 170, 60, 60)).setImageUrl(svg_url(kRegister));
    add(web::Kind::Image, "allaghxrhsth", region, QRect(258, 234, 60, 60)).setImageUrl(svg_url(kChangeUser));

    auto& durationCaption = add(web::Kind::Label, "diarkeiac", region, QRect(12, 250, 89, 35));
    durationCaption.setText(QString::fromUtf8(kDurationCaption));
    durationCaption.setFont(arial(16));
    durationCaption.setColor(Qt::white);
    durationCaption.setAlign(web::Align::Right);
    auto& duration = add(web::Kind::Label, "diarkeia", region, QRect(108, 248, 141, 41));
    duration.setText(QStringLiteral("0"));
    duration.setFont(arial(20));
    duration.setColor(Qt::white);

    auto& clock = add(web::Kind::Label, "wra", region, QRect(12, 298, 306, 39));
    clock.setText(QStringLiteral("-"));
    clock.setFont(arial(24));
    clock.setColor(Qt::black);
    clock.setBackground(Qt::yellow);
    clock.setAlign(web::Align::Center);

    auto& list = add(web::Kind::ListBox, "listapin", region, QRect(324, 8, 492, 329));
    list.setFont(web::Font{kMono, 22, false});
    list.setNoSelectionText(QStringLiteral(" "));

    // The keyboard: the first key of a row is 61 wide, the others 59, with 3 pixels between keys;
    // "<" spans both rows at the right.
    for (const auto& [row, top] : {std::pair{kUpperRow, 343}, std::pair{kLowerRow, 407}}) {
        // Left edges accumulate: the first key starts at 12, the second at 12 + 61 + 3 = 76, and
        // each later one 62 further on. After the twelfth key the sum is 758, which is where the
        // "<" key begins, so a change of width or gap here has to be carried over to it.
        int left = 12;
        for (int i = 0; i < 12; ++i) {
            const int width = i == 0 ? 61 : 59;
            auto& key =
                add(web::Kind::Button, QString::fromLatin1(row[i].name), region, QRect(left, top, width, 61));
            // The caption is also the input: the click handlers in keyboard.cpp append the pressed
            // key's text to the plate, so another caption types another character.
            key.setText(QString::fromLatin1(row[i].caption));
            key.setFont(arial(20));
            if (row[i].letter) key.setBackground(kLetterKey);
            left += width + 3;
        }
    }
    // Its height of 125 is two rows of 61 plus the 3 pixels between them, from 343 down to 468.
    auto& backspace = add(web::Kind::Button, "IWButton26", region, QRect(758, 343, 59, 125));
    backspace.setText(QStringLiteral("<"));
    backspace.setFont(arial(20));

    auto& analysis = add(web::Kind::Memo, "price_analysis", region, QRect(136, 116, 181, 45));
    analysis.setVisible(false);

    // Covers the whole main region, with the same 829 by 481 size. Its level of 999 puts it above
    // the ordinary controls but just below the panels, which take 1000 to 1002, so a panel shown
    // together with it stays visible.
    auto& cover = add(web::Kind::Rectangle, "blackscreen", region, QRect(0, 0, 829, 481));
    cover.setBackground(Qt::black);
    cover.setZ(999);
    cover.setVisible(false);

    // Service list panel.
    auto& services = add(web::Kind::Region, "proionta", region, QRect(32, 368, 692, 321));
    services.setBackground(kPanel);
    services.setBorder(kBorder, Qt::white);
    // The lowest of the three panels: the message panel at 1001 and the user window at 1002 lie
    // over it when shown together.
    services.setZ(1000);
    services.setVisible(false);
    auto& grid = add(web::Kind::Grid, "listaproiontvn", "proionta", QRect(0, 0, 692, 321));
    grid.setColumns({QString(), QString()});  // no header
    grid.setFont(arial(18));
    grid.setColor(Qt::white);
    grid.setColumnAligns({web::Align::Left, web::Align::Right});
    // Both choices start hidden and at the same place over the top of the grid. align_proionta
    // gives the visible ones their real position, so it has to run after either is shown.
    for (const char* name : {"select_document", "select_payment"}) {
        auto& choice = add(web::Kind::ComboBox, name, "proionta", QRect(0, 0, 692, 61));
        choice.setFont(arial(20));
        choice.setNoSelectionText(QStringLiteral("-- No Selection --"));
        choice.setVisible(false);
    }

    // User window.
    auto& users = add(web::Kind::Region, "userwin", region, QRect(340, 8, 405, 317));
    users.setBackground(kPanel);
    users.setBorder(kBorder, Qt::white);
    users.setZ(1002);
    users.setVisible(false);
    auto& userList = add(web::Kind::Grid, "userlist", "userwin", QRect(20, 12, 362, 205));
    userList.setColumns({QString()});  // one column, the user's name, no header
    userList.setFont(arial(18));
    userList.setHighlightColor(kLetterKey);
    auto& code = add(web::Kind::Edit, "password", "userwin", QRect(20, 236, 201, 61));
    code.setFont(arial(34));
    // Masks what is typed, since the page stands in view of others.
    code.setPassword(true);
    auto& login = add(web::Kind::Button, "IWButton25", "userwin", QRect(238, 236, 144, 61));
    login.setText(QStringLiteral("Είσοδος"));
    login.setFont(arial(20));

    // Message panel.
    auto& message = add(web::Kind::Region, "messagedlg_", region, QRect(135, 188, 505, 261));
    message.setBackground(kPanel);
    message.setBorder(kBorder, Qt::white);
    message.setZ(1001);
    message.setVisible(false);
    auto& text = add(web::Kind::Label, "messagetext", "messagedlg_", QRect(7, 7, 489, 178));
    text.setText(QStringLiteral("Να καταχωρηθεί;"));
    text.setFont(arial(24));
    text.setColor(Qt::white);
    text.setAlign(web::Align::Center);
    auto& positionCaption = add(web::Kind::Label, "IWLabel2", "messagedlg_", QRect(16, 142, 153, 35));
    positionCaption.setText(QStringLiteral("Θέση:"));
    positionCaption.setFont(arial(18));
    positionCaption.setColor(Qt::white);
    positionCaption.setAlign(web::Align::Right);
    auto& position = add(web::Kind::Edit, "park_position", "messagedlg_", QRect(175, 126, 158, 61));
    position.setUpperCase(true);
    position.setFont(arial(34));
    auto& customerType = add(web::Kind::Label, "cust_type", "messagedlg_", QRect(20, 136, 465, 37));
    customerType.setText(QStringLiteral("-"));
    customerType.setFont(arial(18));
    customerType.setColor(Qt::yellow);
    customerType.setAlign(web::Align::Center);
    // The status label sits where the position field is and is filled only while the field is
    // hidden: the field lies above it, so a tap on the field reaches the field.
    position.setZ(1);
    struct PanelButton {
        const char* name;
        const char* caption;
        // Tells the buttons apart by number: 1 for "Ναι", 2 for "Παραμονή", and 0 for both
        // "Ακύρωση" and "Όχι".
        int tag;
        int left;
        bool visible;
    };
    // Three places, each 158 wide with 6 between them: 11, 175 and 339. "Ακύρωση" and "Παραμονή"
    // share the middle one and both start hidden, so showing both at once would lay one over the
    // other.
    for (const PanelButton& b :
         {PanelButton{"IWButton2", "Ναι", 1, 11, true}, PanelButton{"akyrwtikob", "Ακύρωση", 0, 175, false},
          PanelButton{"paramonh", "Παραμονή", 2, 175, false},
          PanelButton{"IWButton1", "Όχι", 0, 339, true}}) {
        auto& button = add(web::Kind::Button, b.name, "messagedlg_", QRect(b.left, 192, 158, 61));
        button.setText(QString::fromUtf8(b.caption));
        button.setTag(b.tag);
        button.setFont(arial(20));
        button.setVisible(b.visible);
    }

    // The one-second timer of the clock and the parked list.
    add(web::Kind::Timer, "IWTimer1", QString(), QRect()).setInterval(1000);

    add_backup_line();

    // These are the same three panels that lie above the black cover.
    addModalPanel("proionta");
    addModalPanel("messagedlg_");
    addModalPanel("userwin");
}

// Shares the panel's height between the visible choices and the service grid. With a height of 321
// and both choices visible, payment goes to 260, document to 199, and the grid keeps the upper 199
// pixels. With one visible the grid gets 260, with none the full 321. Call it again whenever a
// choice is shown or hidden or the panel is resized, as nothing here follows such changes.
void Tmainpark::align_proionta() {
    auto& panel = proionta;
    const int width = panel.bounds().width();
    int bottom = panel.bounds().height();
    // Bottom-aligned in reverse: the payment choice lies lowest, the document choice above it.
    for (web::Control* choice : {&select_payment, &select_document}) {
        // A hidden choice takes no space, so the next visible one moves down into its place.
        if (!choice->visible()) continue;
        bottom -= 61;
        choice->setBounds(QRect(0, bottom, width, 61));
    }
    listaproiontvn.setBounds(QRect(0, 0, width, bottom));
}

// Lists every control in component order, including those without a caption, which are only
// flagged as such. Leaving them out would shift the position of all that follow.
std::vector<CaptionTarget::Component> Tmainpark::captionComponents() {
    std::vector<Component> components;
    for (const auto& c : controls()) {
        const bool captioned = c->kind() == web::Kind::Button || c->kind() == web::Kind::Label;
        // The callback keeps a bare pointer to the control, so the returned list must not be used
        // after the page and its controls are gone.
        web::Control* target = c.get();
        components.push_back(
            Component{c->name(), captioned, [target](const QString& caption) { target->setText(caption); }});
    }
    return components;
}

}  // namespace park
