/*
 * Builds the JSON from which the page draws a form and applies later changes. A full form goes
 * from formJson through controlJson, which writes the shared properties and then those of the
 * control's kind. A reply with changes looks up each pending name and writes just the properties
 * recorded for it. Both paths end in putProperty, so a property has the same member names and
 * shape either way. Values are read from the controls at that moment, and neither the form nor the
 * pending set is modified here.
 */
#include "form_json.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

namespace web::detail {

namespace json = boost::json;

namespace {

// There is no default case, so a compiler can warn when a new Kind has no name here.
json::string_view kindName(Kind k) {
    switch (k) {
        case Kind::Region:
            return "region";
        case Kind::Label:
            return "label";
        case Kind::Edit:
            return "edit";
        case Kind::Button:
            return "button";
        case Kind::Image:
            return "image";
        case Kind::ListBox:
            return "listbox";
        case Kind::Grid:
            return "grid";
        case Kind::ComboBox:
            return "combobox";
        case Kind::Rectangle:
            return "rectangle";
        case Kind::Memo:
            return "memo";
        case Kind::Timer:
            return "timer";
    }
    // Reached only by a value outside the enumerators; it keeps a return on every path.
    return "region";
}

json::string_view alignName(Align a) {
    switch (a) {
        case Align::Center:
            return "center";
        case Align::Right:
            return "right";
        default:
            return "left";
    }
}

// JSON text is UTF-8 and toStdString converts to it from Qt's UTF-16. An empty string becomes "",
// not null.
json::value str(const QString& s) {
    return json::value(json::string(s.toStdString()));
}

// An invalid colour becomes null, so the page can tell "none" from black. HexRgb leaves out alpha:
// red 255, green 128, blue 0 gives "#ff8000" at any opacity.
json::value colorValue(const QColor& c) {
    if (!c.isValid()) return nullptr;
    return json::value(json::string(c.name(QColor::HexRgb).toStdString()));
}

json::array strings(const QStringList& list) {
    json::array a;
    a.reserve(list.size());
    for (const QString& s : list) a.push_back(str(s));
    return a;
}

// Sets the JSON members that carry one property, under its wire name.
void putProperty(json::object& o, const Control& c, Property property) {
    const json::string_view name = wireName(property);
    switch (property) {
        // One property fills four members under fixed names, so a control that only moved sends
        // its size too. A QRect(10, 20, 100, 30) gives left 10, top 20, width 100, height 30.
        case Property::Bounds:
            o["left"] = c.bounds().x();
            o["top"] = c.bounds().y();
            o["width"] = c.bounds().width();
            o["height"] = c.bounds().height();
            break;
        case Property::Visible:
            o[name] = c.visible();
            break;
        case Property::Enabled:
            o[name] = c.enabled();
            break;
        case Property::Z:
            o[name] = c.z();
            break;
        case Property::Text:
            o[name] = str(c.text());
            break;
        case Property::Hint:
            o[name] = str(c.hint());
            break;
        case Property::Align:
            o[name] = alignName(c.align());
            break;
        case Property::Border:
            // Boost.JSON turns a braced list of pairs that each start with a string into an
            // object, not an array.
            o[name] = {{"width", c.borderWidth()}, {"color", colorValue(c.borderColor())}};
            break;
        case Property::Font:
            o[name] = {{"family", str(c.font().family)}, {"size", c.font().size}, {"bold", c.font().bold}};
            break;
        case Property::Color:
            o[name] = colorValue(c.color());
            break;
        case Property::Background:
            o[name] = colorValue(c.background());
            break;
        case Property::MaxLength:
            o[name] = c.maxLength();
            break;
        case Property::UpperCase:
            o[name] = c.upperCase();
            break;
        case Property::Password:
            o[name] = c.password();
            break;
        case Property::SubmitOnEnter:
            o[name] = c.submitOnEnter();
            break;
        case Property::ImageUrl:
            o[name] = str(c.imageUrl());
            break;
        case Property::Items:
            o[name] = strings(c.items());
            // Keys travel with the items so that the two lists stay matched row for row. The
            // member is written even without keys: a list that loses its keys sends an empty
            // array.
            o["keys"] = strings(c.itemKeys());
            break;
        case Property::Selected:
            o[name] = c.selected();
            break;
        case Property::NoSelectionText:
            o[name] = str(c.noSelectionText());
            break;
        case Property::Columns:
            o[name] = strings(c.columns());
            break;
        case Property::ColumnAligns: {
            json::array a;
            for (Align al : c.columnAligns()) a.push_back(json::value(alignName(al)));
            o[name] = std::move(a);
            break;
        }
        case Property::HighlightColor:
            o[name] = colorValue(c.highlightColor());
            break;
        case Property::Rows: {
            json::array rows;
            rows.reserve(c.rows().size());
            for (const GridRow& r : c.rows()) {
                rows.push_back(json::object{
                    {"link", str(r.link)}, {"cells", strings(r.cells)}, {"highlighted", r.highlighted}});
            }
            o[name] = std::move(rows);
            break;
        }
        case Property::ComboItems: {
            json::array items;
            for (const ComboItem& i : c.comboItems())
                items.push_back(json::object{{"key", str(i.key)}, {"text", str(i.text)}});
            o[name] = std::move(items);
            break;
        }
        case Property::SelectedKey:
            o[name] = str(c.selectedKey());
            break;
        case Property::Interval:
            o[name] = c.interval();
            break;
    }
}

// Sent for every control in a full form. A new property must be listed here or in
// putKindProperties, or a full form will lack it even though putProperty can write it.
constexpr Property kCommonProperties[] = {Property::Bounds, Property::Visible,   Property::Enabled,
                                          Property::Z,      Property::Text,      Property::Hint,
                                          Property::Align,  Property::Border,    Property::Font,
                                          Property::Color,  Property::Background};

// Kinds without properties of their own fall to the default and add nothing. This choice by kind
// shapes full forms only; a reply with changes writes whatever property is pending, whatever the
// kind.
void putKindProperties(json::object& o, const Control& c) {
    auto put = [&](std::initializer_list<Property> properties) {
        for (Property p : properties) putProperty(o, c, p);
    };
    switch (c.kind()) {
        case Kind::Edit:
            put({Property::MaxLength, Property::UpperCase, Property::Password, Property::SubmitOnEnter});
            break;
        case Kind::Image:
            put({Property::ImageUrl});
            break;
        case Kind::ListBox:
            put({Property::Items, Property::Selected, Property::NoSelectionText});
            break;
        case Kind::Grid:
            put({Property::Columns, Property::ColumnAligns, Property::HighlightColor, Property::Rows});
            break;
        case Kind::ComboBox:
            put({Property::ComboItems, Property::SelectedKey, Property::NoSelectionText});
            break;
        case Kind::Timer:
            put({Property::Interval});
            break;
        default:
            break;
    }
}

}  // namespace

// The form is needed only for the event bindings. Name, kind, parent and events appear nowhere
// else, so a handler bound after the page was drawn reaches it only with the next full form.
json::object controlJson(Form& form, const Control& c) {
    json::object o;
    o["name"] = str(c.name());
    o["kind"] = kindName(c.kind());
    o["parent"] = str(c.parent());
    for (Property p : kCommonProperties) putProperty(o, c, p);
    putKindProperties(o, c);
    json::object events;
    for (const auto& [kind, mode] : form.events(c.name())) {
        events[wireName(kind)] = mode == Mode::Submit ? "submit" : "async";
    }
    o["events"] = std::move(events);
    return o;
}

json::object formJson(Form& form) {
    // The list is flat, in the form's own order; the tree is expressed by each control's parent
    // name.
    json::array controls;
    controls.reserve(form.controls().size());
    for (const auto& c : form.controls()) controls.push_back(controlJson(form, *c));
    return json::object{{"title", str(form.title())},
                        {"background", colorValue(form.pageBackground())},
                        {"controls", std::move(controls)}};
}

// The caller decides through full; pending.fullRefresh is not consulted here. A full reply skips
// pending.changes because the form's current values already include them, while focus, alerts,
// scripts, download and tones are added in both cases.
json::object replyJson(Form& form, const Form::Pending& pending, bool full) {
    json::object reply;
    if (full) {
        reply["form"] = formJson(form);
    } else {
        json::object changes;
        for (const auto& [name, properties] : pending.changes) {
            const Control* c = form.find(name);
            // Changes are recorded by name, so a name may match no control. It is skipped, where
            // Form::control would throw and lose the whole reply.
            if (!c) continue;
            json::object o;
            // Only the final value is sent: a text set to "a" and then "b" in one handler goes out
            // once, as "b".
            for (Property p : properties) putProperty(o, *c, p);
            if (!o.empty()) changes[name.toStdString()] = std::move(o);
        }
        reply["changes"] = std::move(changes);
    }
    if (!pending.focus.isEmpty()) reply["focus"] = str(pending.focus);
    if (!pending.alerts.isEmpty()) reply["alerts"] = strings(pending.alerts);
    if (!pending.scripts.isEmpty()) reply["scripts"] = strings(pending.scripts);
    // Only the token goes out here, not the file's name or bytes.
    if (!pending.download.isEmpty()) reply["download"] = str(pending.download);
    if (!pending.tones.empty()) {
        json::array tones;
        for (const Form::Pending::Tone& t : pending.tones)
            tones.push_back(json::object{{"hertz", t.hertz}, {"ms", t.milliseconds}});
        reply["tones"] = std::move(tones);
    }
    return reply;
}

}  // namespace web::detail
