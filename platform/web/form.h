#pragma once
// Server-driven web forms: a form is a tree of named controls whose properties the browser
// runtime draws. Handlers change properties; the server sends back only what changed.
// This toolkit knows nothing of the program that uses it.

#include "wire_names.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace web {

enum class Kind {
    Region,     // a panel that holds other controls
    Label,      // static text
    Edit,       // one-line edit (masked, upper-case, submit on Enter)
    Button,     // caption, tag, colours
    Image,      // clickable picture
    ListBox,    // items, selection, no-selection text
    Grid,       // rows with a link value, columns, highlighted rows, whole-row click
    ComboBox,   // drop-down of key and text pairs; "-- No Selection --" when empty
    Rectangle,  // a coloured box
    Memo,       // hidden multi-line text
    Timer,      // interval in ms, asynchronous tick, no busy indicator
};

struct Font {
    QString family;
    int size = 10;  // points
    bool bold = false;
    bool operator==(const Font&) const = default;
};

struct GridRow {
    QString link;       // value that a click on the row reports
    QStringList cells;  // one text per column
    bool highlighted = false;
    bool operator==(const GridRow&) const = default;
};

enum class Align { Left, Center, Right };

// How the page sends an event: in the background (the page stays usable and applies what changed),
// or as a full submit (the page is locked behind the loading animation and redrawn from the reply).
enum class Mode { Async, Submit };

struct ComboItem {
    QString key;
    QString text;
    bool operator==(const ComboItem&) const = default;
};

class Form;
struct EventRequest;
struct EventReply;
EventReply handleEvent(Form& form, EventRequest request);

// One control. Every setter records the property as changed when the value differs,
// so a reply carries only what a handler actually changed.
class Control {
  public:
    Control(Form& form, Kind kind, QString name, QString parent);

    const QString& name() const { return name_; }
    Kind kind() const { return kind_; }
    const QString& parent() const { return parent_; }

    QRect bounds() const { return bounds_; }
    void setBounds(const QRect& r);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    int z() const { return z_; }
    void setZ(int z);

    // Caption of a label or button, text of an edit or memo.
    const QString& text() const { return text_; }
    void setText(const QString& t);
    int tag() const { return tag_; }
    void setTag(int t);  // a server-side value; never sent to the browser
    const QString& hint() const { return hint_; }
    void setHint(const QString& h);
    Align align() const { return align_; }  // text alignment; buttons start centred, the rest left
    void setAlign(Align a);
    int borderWidth() const { return borderWidth_; }  // 0 = no border
    QColor borderColor() const { return borderColor_; }
    void setBorder(int width, const QColor& color);

    Font font() const { return font_; }
    void setFont(const Font& f);
    QColor color() const { return color_; }  // text colour; invalid = inherited
    void setColor(const QColor& c);
    QColor background() const { return background_; }  // invalid = transparent
    void setBackground(const QColor& c);

    // Edit
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n);
    bool upperCase() const { return upperCase_; }
    void setUpperCase(bool u);
    bool password() const { return password_; }
    void setPassword(bool p);
    bool submitOnEnter() const { return submitOnEnter_; }
    void setSubmitOnEnter(bool s);

    // Image
    const QString& imageUrl() const { return imageUrl_; }
    void setImageUrl(const QString& url);

    // ListBox. A list whose rows have keys is told by key, not by position: the page sends the
    // key of the row it shows chosen, and a key no longer listed changes nothing. Without keys the
    // page sends the row's index. An empty key text means no row.
    const QStringList& items() const { return items_; }
    void setItems(const QStringList& items);                           // rows without keys
    void setItems(const QStringList& items, const QStringList& keys);  // one key per row
    const QStringList& itemKeys() const { return itemKeys_; }
    bool keyed() const { return !itemKeys_.isEmpty(); }
    int selected() const { return selected_; }  // -1 = none
    void setSelected(int index);
    const QString& noSelectionText() const { return noSelectionText_; }
    void setNoSelectionText(const QString& t);

    // Grid
    const QStringList& columns() const { return columns_; }
    void setColumns(const QStringList& titles);
    const std::vector<GridRow>& rows() const { return rows_; }
    void setRows(std::vector<GridRow> rows);
    // A header line is drawn only when some column has a title.
    const std::vector<Align>& columnAligns() const { return columnAligns_; }
    void setColumnAligns(const std::vector<Align>& aligns);
    // Background of highlighted rows and of the row under the pointer; invalid = none.
    QColor highlightColor() const { return highlightColor_; }
    void setHighlightColor(const QColor& c);

    // ComboBox
    const std::vector<ComboItem>& comboItems() const { return comboItems_; }
    void setComboItems(std::vector<ComboItem> items);
    const QString& selectedKey() const { return selectedKey_; }  // empty = no selection
    void setSelectedKey(const QString& key);

    // Timer
    int interval() const { return interval_; }
    void setInterval(int ms);

  private:
    friend class Form;  // applies what the browser sent without reporting it back
    void changed(Property property);

    Form& form_;
    Kind kind_;
    QString name_, parent_;
    QRect bounds_;
    bool visible_ = true, enabled_ = true;
    int z_ = 0;
    QString text_, hint_;
    Align align_ = Align::Left;
    int borderWidth_ = 0;
    QColor borderColor_;
    int tag_ = 0;
    Font font_;
    QColor color_, background_;
    int maxLength_ = 0;
    bool upperCase_ = false, password_ = false, submitOnEnter_ = false;
    QString imageUrl_;
    QStringList items_, itemKeys_;
    int selected_ = -1;
    QString noSelectionText_;
    QStringList columns_;
    std::vector<GridRow> rows_;
    std::vector<Align> columnAligns_;
    QColor highlightColor_;
    std::vector<ComboItem> comboItems_;
    QString selectedKey_;
    int interval_ = 0;
};

// What the browser sent with an event.
struct Event {
    QString control;
    EventKind kind = EventKind::Click;
    int which = 0;  // key code of a keydown
    QString value;  // the row link of a grid click, the key of a combo change, ...
};

// A form: its controls in creation order, the handlers bound by control and event kind,
// and what the next reply must carry besides changed properties.
class Form {
  public:
    explicit Form(QString title);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const QString& title() const { return title_; }
    QColor pageBackground() const { return pageBackground_; }
    void setPageBackground(const QColor& c) { pageBackground_ = c; }

    Control& add(Kind kind, const QString& name, const QString& parent, const QRect& bounds);
    Control& control(const QString& name);  // throws std::out_of_range for an unknown name
    Control* find(const QString& name);
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

    using Handler = std::function<void(const Event&)>;
    // Binds a handler. Without a mode, a submit (Enter in an edit) is a full submit and every
    // other kind is sent in the background.
    void on(const QString& control, EventKind kind, Handler handler);
    void on(const QString& control, EventKind kind, Mode mode, Handler handler);
    void on(const Control& control, EventKind kind, Handler handler) {
        on(control.name(), kind, std::move(handler));
    }
    void on(const Control& control, EventKind kind, Mode mode, Handler handler) {
        on(control.name(), kind, mode, std::move(handler));
    }
    // The event kinds bound for a control, with their modes (the page sends only these).
    std::vector<std::pair<EventKind, Mode>> events(const QString& control) const;
    Mode mode(const QString& control, EventKind kind) const;

    // Panels that cover the page while visible: no control outside the topmost visible modal
    // panel accepts an event.
    void addModalPanel(const QString& name);

    void setFocus(const QString& control);
    void setFocus(const Control& control) { setFocus(control.name()); }
    void alert(const QString& text);
    // A tone the page plays on the browser's own speaker.
    void playTone(int hertz, int milliseconds);
    void addScript(const QString& javascript);
    // Answer this event with the whole form (a full submit) instead of the changes only.
    void requestFullRefresh();

    // A file the page fetches once as a download after this reply ("GET /$/download"). The
    // file name is kept only when it is plain (letters, digits, ".", "-", "_"); otherwise the
    // page saves "download". Only the latest file is kept.
    struct Download {
        QString fileName;
        QString contentType;
        QByteArray bytes;
    };
    void offerDownload(Download file);
    // The file offered under this token, taken away; nullopt when there is none.
    std::optional<Download> takeDownload(const QString& token);

    // The address of the browser that loaded the page (set by the server; empty in tests that
    // build a form by hand).
    const QString& clientAddress() const { return clientAddress_; }
    void setClientAddress(const QString& address) { clientAddress_ = address; }
    // The query of the start address the page was loaded from ("gate=2"; set by the server), so
    // a page can keep a choice across a browser's restart.
    const QString& startQuery() const { return startQuery_; }
    void setStartQuery(const QString& query) { startQuery_ = query; }
    // A page whose user has proved who they are. When pages must give way, the server lets the
    // others go first.
    bool signedIn() const { return signedIn_; }
    void setSignedIn(bool on) { signedIn_ = on; }
    // Whether the form carries this event out without waiting on anything outside the process (a
    // database, a printer, a device), as a tick with nothing new does: such an event may run on
    // the thread that read it even while the others are taken, since it cannot get stuck there.
    // Asked in the session's turn, just before the event would run.
    virtual bool answersAtOnce(const Event&) { return false; }

    // Applies the browser's field texts: an edit's text, a combo box's key or a list box's index
    // (as text). Values of controls that do not accept events now (hidden, disabled, covered) are
    // ignored; an invalid key or index refuses the whole set (EventRefused) before anything is
    // applied. Events go through handleEvent (event_pipeline.h), which calls this.
    void applyFields(const std::map<QString, QString>& fields);
    bool accepts(const QString& control, QString* why = nullptr) const;

    // Changes since the last reply (control name -> changed property names), then cleared.
    struct Pending {
        std::map<QString, std::set<Property>> changes;
        QString focus;
        QStringList alerts;
        struct Tone {
            int hertz = 0, milliseconds = 0;
        };
        std::vector<Tone> tones;
        QStringList scripts;
        bool fullRefresh = false;
        QString download;  // token of a file offered to the page
    };
    Pending takePending();
    void markChanged(const QString& control, Property property);

  private:
    // Only handleEvent runs handlers, so every caller keeps its order of check, fields and
    // handler.
    friend EventReply handleEvent(Form& form, EventRequest request);
    void runHandler(const Event& event);

    QString title_;
    QColor pageBackground_;
    std::vector<std::unique_ptr<Control>> controls_;
    QHash<QString, Control*> byName_;  // looked up for every field of every request
    struct Binding {
        Handler handler;
        Mode mode;
    };
    // Each control's handlers by kind, in the order of the kinds. A table whose entries keep their
    // place as it grows: a handler may bind another while it runs.
    std::unordered_map<QString, std::map<EventKind, Binding>> handlers_;
    const Binding* binding(const QString& control, EventKind kind) const;
    const Control* topModalPanel() const;
    bool accepts(const Control& c, const Control* topPanel, QString* why) const;
    bool inside(const Control& c, const Control& panel) const;
    void checkValue(const Control& c, const QString& value) const;
    void applyValue(Control& c, const QString& value);
    std::vector<QString> modalPanels_;
    Pending pending_;
    // The fields of the last request that changed nothing, end to end, and what the form's fields
    // stood at then: the same fields sent again change nothing either, until one of them moves.
    QString fieldsHeld_;
    quint64 fieldsMoved_ = 0;   // moves with every edit's, list's and combo's value, rows or keys
    quint64 fieldsHeldAt_ = 0;  // no fields at all are held from the start
    friend class Control;       // moves fieldsMoved_
    QString clientAddress_;
    QString startQuery_;
    std::atomic<bool> signedIn_{false};
    std::optional<Download> download_;
    QString downloadToken_;
    quint64 downloads_ = 0;
};

struct EventRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace web
