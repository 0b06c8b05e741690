/*
 * Translates event kinds and control properties to their wire texts and back. Each enum has one
 * table of pairs, which a pair of templates searches from either side, so the two directions
 * cannot disagree. The public functions only pick the table.
 */
#include "wire_names.h"

#include <iterator>
#include <utility>

namespace web {

namespace {

// Each name once: the runtime script reads these same texts.
constexpr std::pair<EventKind, const char*> kEventWire[] = {
    {EventKind::Click, "click"},   {EventKind::KeyDown, "keydown"}, {EventKind::Change, "change"},
    {EventKind::Submit, "submit"}, {EventKind::Timer, "timer"},
};
// The count comes from the last enumerator: Timer is 4, so 5 rows are needed. A new kind placed
// before Timer without a row stops the build; one placed after it needs kEventKindCount changed
// too.
static_assert(std::size(kEventWire) == kEventKindCount);

constexpr std::pair<Property, const char*> kPropertyWire[] = {
    {Property::Bounds, "bounds"},
    {Property::Visible, "visible"},
    {Property::Enabled, "enabled"},
    {Property::Z, "z"},
    {Property::Text, "text"},
    {Property::Hint, "hint"},
    {Property::Align, "align"},
    {Property::Border, "border"},
    {Property::Font, "font"},
    {Property::Color, "color"},
    {Property::Background, "background"},
    {Property::MaxLength, "maxLength"},
    {Property::UpperCase, "upperCase"},
    {Property::Password, "password"},
    {Property::SubmitOnEnter, "submitOnEnter"},
    {Property::ImageUrl, "imageUrl"},
    {Property::Items, "items"},
    {Property::Selected, "selected"},
    {Property::NoSelectionText, "noSelectionText"},
    {Property::Columns, "columns"},
    {Property::ColumnAligns, "columnAligns"},
    {Property::HighlightColor, "highlightColor"},
    {Property::Rows, "rows"},
    {Property::ComboItems, "comboItems"},
    {Property::SelectedKey, "selectedKey"},
    {Property::Interval, "interval"},
};
static_assert(std::size(kPropertyWire) == kPropertyCount);

// Taking the table by reference keeps its length N in the type, which the range loop needs. A
// value without a row gives an empty text, not null.
template <typename Enum, std::size_t N>
const char* nameIn(const std::pair<Enum, const char*> (&table)[N], Enum value) {
    for (const auto& [e, name] : table)
        if (e == value) return name;
    return "";
}

// The match is exact, case included: "keydown" finds KeyDown, while "KeyDown" finds nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> valueIn(const std::pair<Enum, const char*> (&table)[N], QStringView wire) {
    for (const auto& [e, name] : table)
        if (wire == QLatin1StringView(name)) return e;
    return std::nullopt;
}

}  // namespace

const char* wireName(EventKind kind) {
    return nameIn(kEventWire, kind);
}

std::optional<EventKind> eventKindFromWire(QStringView wire) {
    return valueIn(kEventWire, wire);
}

const char* wireName(Property property) {
    return nameIn(kPropertyWire, property);
}

std::optional<Property> propertyFromWire(QStringView wire) {
    return valueIn(kPropertyWire, wire);
}

}  // namespace web
