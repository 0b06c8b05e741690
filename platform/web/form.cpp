#include "form.h"

#include <QRegularExpression>

#include <optional>
#include <stdexcept>

namespace web {

namespace {
// The result says whether the value differed, which lets setters report real changes only.
template <typename T>
bool assign(T& member, const T& value) {
    if (member == value) return false;
    member = value;
    return true;
}
}  // namespace

Control::Control(Form& form, Kind kind, QString name, QString parent)
    : form_(form), kind_(kind), name_(std::move(name)), parent_(std::move(parent)) {
    // Defaults of a kind go straight into the members, so a new control has no changes pending.
    if (kind_ == Kind::ComboBox) noSelectionText_ = QStringLiteral("-- No Selection --");
    if (kind_ == Kind::Button) align_ = Align::Center;  // a caption sits in the middle unless set otherwise
}

namespace {
// What an edit, a list or a combo is sent back as, and so whether a field it holds is still held.
bool takesFields(Kind kind) {
    return kind == Kind::Edit || kind == Kind::ListBox || kind == Kind::ComboBox;
}
bool fieldProperty(Property property) {
    return property == Property::Text || property == Property::Selected || property == Property::Items ||
           property == Property::SelectedKey;
}
}  // namespace

void Control::changed(Property property) {
    if (takesFields(kind_) && fieldProperty(property)) ++form_.fieldsMoved_;
    form_.markChanged(name_, property);
}

#define WEB_SETTER(Setter, member, Type, property)    \
    void Control::Setter(Type value) {                \
        if (assign(member, value)) changed(property); \
    }

WEB_SETTER(setBounds, bounds_, const QRect&, Property::Bounds)
WEB_SETTER(setVisible, visible_, bool, Property::Visible)
WEB_SETTER(setEnabled, enabled_, bool, Property::Enabled)
WEB_SETTER(setZ, z_, int, Property::Z)
WEB_SETTER(setText, text_, const QString&, Property::Text)
WEB_SETTER(setHint, hint_, const QString&, Property::Hint)
WEB_SETTER(setAlign, align_, Align, Property::Align)
WEB_SETTER(setFont, font_, const Font&, Property::Font)
WEB_SETTER(setColor, color_, const QColor&, Property::Color)
WEB_SETTER(setBackground, background_, const QColor&, Property::Background)
WEB_SETTER(setMaxLength, maxLength_, int, Property::MaxLength)
WEB_SETTER(setUpperCase, upperCase_, bool, Property::UpperCase)
WEB_SETTER(setPassword, password_, bool, Property::Password)
WEB_SETTER(setSubmitOnEnter, submitOnEnter_, bool, Property::SubmitOnEnter)
WEB_SETTER(setImageUrl, imageUrl_, const QString&, Property::ImageUrl)
WEB_SETTER(setSelected, selected_, int, Property::Selected)
WEB_SETTER(setNoSelectionText, noSelectionText_, const QString&, Property::NoSelectionText)
WEB_SETTER(setColumns, columns_, const QStringList&, Property::Columns)
WEB_SETTER(setColumnAligns, columnAligns_, const std::vector<Align>&, Property::ColumnAligns)
WEB_SETTER(setHighlightColor, highlightColor_, const QColor&, Property::HighlightColor)
WEB_SETTER(setSelectedKey, selectedKey_, const QString&, Property::SelectedKey)
WEB_SETTER(setInterval, interval_, int, Property::Interval)
#undef WEB_SETTER

void Control::setTag(int t) {
    // The tag is not marked as changed, so setting it adds nothing to the reply.
    tag_ = t;
}

void Control::setBorder(int width, const QColor& color) {
    // Both assignments run before the test. Joined in one || expression, a changed width would
    // keep the new colour from being stored.
    bool a = assign(borderWidth_, width);
    bool b = assign(borderColor_, color);
    if (a || b) changed(Property::Border);
}

void Control::setItems(const QStringList& items) {
    // The empty key list also removes keys set by an earlier call.
    setItems(items, QStringList());
}

void Control::setItems(const QStringList& items, const QStringList& keys) {
    // Tested before anything is stored, so a refused call leaves the list as it was. Three rows
    // with two keys throw; three rows with no keys are fine.
    if (!keys.isEmpty() && keys.size() != items.size())
        throw std::invalid_argument("a list needs one key per row: '" + name_.toStdString() + "'");
    const bool a = assign(items_, items);
    const bool b = assign(itemKeys_, keys);
    if (a || b) changed(Property::Items);
}

void Control::setRows(std::vector<GridRow> rows) {
    if (rows_ == rows) return;
    rows_ = std::move(rows);
    changed(Property::Rows);
}

void Control::setComboItems(std::vector<ComboItem> items) {
    if (comboItems_ == items) return;
    comboItems_ = std::move(items);
    changed(Property::ComboItems);
}

Form::Form(QString title) : title_(std::move(title)) {}
Form::~Form() = default;

Control& Form::add(Kind kind, const QString& name, const QString& parent, const QRect& bounds) {
    if (name.isEmpty() || byName_.contains(name)) {
        throw std::invalid_argument("a control needs a unique name: '" + name.toStdString() + "'");
    }
    auto c = std::make_unique<Control>(*this, kind, name, parent);
    c->bounds_ = bounds;
    Control& ref = *c;
    byName_[name] = c.get();
    controls_.push_back(std::move(c));
    ++fieldsMoved_;  // a field sent before may name it now
    return ref;
}

Control& Form::control(const QString& name) {
    auto it = byName_.constFind(name);
    if (it == byName_.cend()) throw std::out_of_range("no control named '" + name.toStdString() + "'");
    return *it.value();
}

Control* Form::find(const QString& name) {
    auto it = byName_.constFind(name);
    return it == byName_.cend() ? nullptr : it.value();
}

void Form::on(const QString& control, EventKind kind, Handler handler) {
    // Without an explicit mode, a Submit event gets Mode::Submit, which makes handleEvent answer
    // with the whole form.
    on(control, kind, kind == EventKind::Submit ? Mode::Submit : Mode::Async, std::move(handler));
}

void Form::on(const QString& control, EventKind kind, Mode mode, Handler handler) {
    handlers_[control][kind] = Binding{std::move(handler), mode};
}

const Form::Binding* Form::binding(const QString& control, EventKind kind) const {
    const auto forControl = handlers_.find(control);
    if (forControl == handlers_.end()) return nullptr;
    const auto it = forControl->second.find(kind);
    return it == forControl->second.end() ? nullptr : &it->second;
}

std::vector<std::pair<EventKind, Mode>> Form::events(const QString& control) const {
    std::vector<std::pair<EventKind, Mode>> out;
    if (const auto forControl = handlers_.find(control); forControl != handlers_.end())
        for (const auto& [kind, bound] : forControl->second) out.emplace_back(kind, bound.mode);
    return out;
}

Mode Form::mode(const QString& control, EventKind kind) const {
    const Binding* bound = binding(control, kind);
    return bound ? bound->mode : Mode::Async;
}

void Form::addModalPanel(const QString& name) {
    // The name is looked up only when topModalPanel runs, so the panel may be added to the form
    // later.
    modalPanels_.push_back(name);
}

void Form::setFocus(const QString& control) {
    // One focus per reply: the last call wins, whereas alerts, tones and scripts add up in order.
    pending_.focus = control;
}
void Form::alert(const QString& text) {
    pending_.alerts << text;
}
void Form::playTone(int hertz, int milliseconds) {
    if (hertz > 0 && milliseconds > 0) pending_.tones.push_back({hertz, milliseconds});
}
void Form::addScript(const QString& javascript) {
    pending_.scripts << javascript;
}
void Form::requestFullRefresh() {
    pending_.fullRefresh = true;
}

void Form::offerDownload(Download file) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$"));
    // Names of up to 100 letters, digits, dots, underscores and hyphens that begin with a letter
    // or digit are kept; "my file.pdf" has a space and becomes "download".
    if (!plain.match(file.fileName).hasMatch()) file.fileName = QStringLiteral("download");
    download_ = std::move(file);
    // Only one file is on offer at a time. The counter gives each offer a new token, so the token
    // of a replaced offer no longer matches.
    downloadToken_ = QString::number(++downloads_);
    pending_.download = downloadToken_;
}

std::optional<Form::Download> Form::takeDownload(const QString& token) {
    if (!download_ || token.isEmpty() || token != downloadToken_) return std::nullopt;
    // A token works once: the file moves out to the caller and the offer is cleared, so a repeated
    // request gets nothing.
    downloadToken_.clear();
    return std::exchange(download_, std::nullopt);
}

void Form::markChanged(const QString& control, Property property) {
    pending_.changes[control].insert(property);
}

Form::Pending Form::takePending() {
    // Changes made after this call collect in a new Pending and go out with a later reply.
    return std::exchange(pending_, Pending{});
}

namespace {
// Whether the control and every container above it are shown. A parent name that names no
// control is the page itself.
bool shown(const QHash<QString, Control*>& byName, const Control& c, QString* why) {
    // Climbs from the control to its outermost container and stops at the first hidden one, so a
    // visible edit in a hidden panel is reported with that panel's name.
    for (const Control* p = &c; p;) {
        if (!p->visible()) {
            if (why) {
                *why = p == &c
                           ? QStringLiteral("control '%1' is hidden").arg(c.name())
                           : QStringLiteral("control '%1' is inside hidden '%2'").arg(c.name(), p->name());
            }
            return false;
        }
        auto it = byName.find(p->parent());
        // A control that names itself as its parent ends the walk like a top-level one.
        p = (it == byName.end() || it.value() == p) ? nullptr : it.value();
    }
    return true;
}
}  // namespace

bool Form::inside(const Control& c, const Control& panel) const {
    int depth = 0;  // guards against a parent cycle in a badly built form
    for (const Control* p = &c; p && depth < 1000; ++depth) {
        // A panel counts as inside itself, so it accepts its own events while it is on top.
        if (p == &panel) return true;
        auto it = byName_.find(p->parent());
        p = it == byName_.end() ? nullptr : it.value();
    }
    return false;
}

// The modal panel on top: the shown one with the highest stacking order; among equals the one
// created last, since it is drawn above the others.
const Control* Form::topModalPanel() const {
    const Control* top = nullptr;
    std::size_t topIndex = 0;
    for (const QString& name : modalPanels_) {
        auto it = byName_.find(name);
        // A panel that is hidden, or sits in a hidden container, covers nothing.
        if (it == byName_.end() || !shown(byName_, *it.value(), nullptr)) continue;
        const Control* c = it.value();
        // The index is the order of creation. The search finds the control because add enters each
        // one in both byName_ and controls_.
        std::size_t index = 0;
        while (controls_[index].get() != c) ++index;
        // Of two panels with z 5 at indexes 3 and 7, the one at 7 wins, in whatever order
        // addModalPanel named them.
        if (!top || c->z() > top->z() || (c->z() == top->z() && index > topIndex)) {
            top = c;
            topIndex = index;
        }
    }
    return top;
}

bool Form::accepts(const QString& control, QString* why) const {
    auto it = byName_.find(control);
    if (it == byName_.end()) {
        if (why) *why = QStringLiteral("no control named '%1'").arg(control);
        return false;
    }
    // A timer is not drawn: whatever panel is on top does not cover it, so none is looked for.
    const Control& c = *it.value();
    return accepts(c, c.kind() == Kind::Timer ? nullptr : topModalPanel(), why);
}

bool Form::accepts(const Control& c, const Control* topPanel, QString* why) const {
    // This comes before the timer exception, so a disabled timer is refused too. Only the
    // control's own flag counts, not that of its containers.
    if (!c.enabled()) {
        if (why) *why = QStringLiteral("control '%1' is disabled").arg(c.name());
        return false;
    }
    // A timer is not drawn: panels do not cover it and it ticks whatever is shown.
    if (c.kind() == Kind::Timer) return true;
    // shown fills in the reason itself.
    if (!shown(byName_, c, why)) return false;
    if (topPanel && !inside(c, *topPanel)) {
        if (why) *why = QStringLiteral("control '%1' is covered by '%2'").arg(c.name(), topPanel->name());
        return false;
    }
    return true;
}

// Throws EventRefused for a value the control cannot take and changes nothing, so that applyFields
// can test all fields before writing one.
void Form::checkValue(const Control& c, const QString& value) const {
    if (c.kind() == Kind::ListBox && c.keyed()) {
        return;  // any key: one no longer listed only leaves the selection as it is
    } else if (c.kind() == Kind::ListBox) {
        bool ok = false;
        int index = value.toInt(&ok);
        // -1 stands for no selection. With three rows, -1 to 2 pass, while 3 or a text that is no
        // number is refused.
        if (!ok || index < -1 || index >= c.items().size()) {
            throw EventRefused(QStringLiteral("'%1' has no item %2").arg(c.name(), value).toStdString());
        }
    } else if (c.kind() == Kind::ComboBox && !value.isEmpty()) {
        // An empty key does not get here: it means no selection and is accepted.
        for (const ComboItem& item : c.comboItems()) {
            if (item.key == value) return;
        }
        throw EventRefused(QStringLiteral("'%1' has no item '%2'").arg(c.name(), value).toStdString());
    }
}

// What the browser already shows: set without reporting it back, so that a reply never
// overwrites what the user typed meanwhile.
void Form::applyValue(Control& c, const QString& value) {
    ++fieldsMoved_;
    switch (c.kind()) {
        case Kind::Edit: {
            QString text = c.upperCase() ? value.toUpper() : value;
            if (c.maxLength() > 0 && text.size() > c.maxLength()) text.truncate(c.maxLength());
            c.text_ = text;
            break;
        }
        case Kind::ListBox:
            if (!c.keyed()) {
                c.selected_ = value.toInt();
            } else if (value.isEmpty()) {
                c.selected_ = -1;
            } else if (const qsizetype row = c.itemKeys_.indexOf(value); row >= 0) {
                c.selected_ = static_cast<int>(row);
            } else {
                // The row the page chose has gone since it was drawn: the page gets the list's
                // own selection back.
                markChanged(c.name(), Property::Selected);
            }
            break;
        case Kind::ComboBox:
            c.selectedKey_ = value;
            break;
        default:
            break;
    }
}

namespace {
// Whether an edit, a combo or a list already holds what the page sent. Every event brings every
// field of the page, mostly as they stand: such a field changes nothing and needs no check. A
// list's selection counts only while it is one of its rows.
bool holds(const Control& c, const QString& value) {
    if (c.kind() == Kind::Edit) return c.text() == value;
    if (c.kind() == Kind::ComboBox) return c.selectedKey() == value;
    if (c.kind() != Kind::ListBox) return false;
    const int row = c.selected();
    if (c.keyed()) {
        if (value.isEmpty()) return row == -1;
        return row >= 0 && row < c.itemKeys().size() && c.itemKeys()[row] == value;
    }
    return row >= -1 && row < c.items().size() && QString::number(row) == value;
}
}  // namespace

void Form::applyFields(const std::map<QString, QString>& fields) {
    // A page's every tick brings its fields as they were: told by their text end to end, that
    // needs no look at any control.
    qsizetype length = 0;
    for (const auto& [name, value] : fields) length += name.size() + value.size() + 2;
    QString sent;
    sent.reserve(length);
    for (const auto& [name, value] : fields) sent.append(name).append(QChar()).append(value).append(QChar());
    if (fieldsHeldAt_ == fieldsMoved_ && sent == fieldsHeld_) return;

    std::vector<std::pair<Control*, const QString*>> accepted;
    accepted.reserve(fields.size());
    bool changesNothing = true;  // whatever the form's panels show
    // The panel on top is found once for all the fields that change anything.
    std::optional<const Control*> topPanel;
    for (const auto& [name, value] : fields) {
        Control* c = find(name);
        if (!c || !takesFields(c->kind()) || holds(*c, value)) continue;
        changesNothing = false;
        if (!topPanel) topPanel = topModalPanel();
        if (!accepts(*c, *topPanel, nullptr)) continue;
        checkValue(*c, value);
        accepted.emplace_back(c, &value);
    }
    for (auto [c, value] : accepted) applyValue(*c, *value);
    if (changesNothing) {
        fieldsHeld_ = std::move(sent);
        fieldsHeldAt_ = fieldsMoved_;
    }
}

void Form::runHandler(const Event& event) {
    const Binding* bound = binding(event.control, event.kind);
    if (bound && bound->handler) bound->handler(event);
}

}  // namespace web
