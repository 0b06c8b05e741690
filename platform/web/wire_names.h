#pragma once
// The names the browser runtime and the server share: event kinds and control properties. Code
// names them by enum, so a misspelt kind or property does not compile; the texts on the wire
// live in one table each, in wire_names.cpp.

#include <QString>
#include <QStringView>

#include <optional>

namespace web {

// What the page reports: a click, a key pressed in a field, a new choice in a list or combo box,
// Enter in an edit, a tick of a timer.
enum class EventKind { Click, KeyDown, Change, Submit, Timer };
inline constexpr int kEventKindCount = static_cast<int>(EventKind::Timer) + 1;

// A control's property as a reply reports it changed. Bounds carry left, top, width and height;
// Items carry the rows and their keys.
enum class Property {
    Bounds,
    Visible,
    Enabled,
    Z,
    Text,
    Hint,
    Align,
    Border,
    Font,
    Color,
    Background,
    MaxLength,
    UpperCase,
    Password,
    SubmitOnEnter,
    ImageUrl,
    Items,
    Selected,
    NoSelectionText,
    Columns,
    ColumnAligns,
    HighlightColor,
    Rows,
    ComboItems,
    SelectedKey,
    Interval,
};
inline constexpr int kPropertyCount = static_cast<int>(Property::Interval) + 1;

// The text the page sends for an event kind ("click", "keydown", "change", "submit", "timer").
const char* wireName(EventKind kind);
// The kind a page's text names; nothing for a text that is no kind.
std::optional<EventKind> eventKindFromWire(QStringView wire);

// The reply member that carries a property ("bounds", "visible", ..., "interval").
const char* wireName(Property property);
std::optional<Property> propertyFromWire(QStringView wire);

}  // namespace web
