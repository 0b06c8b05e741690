#include "form_json.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

namespace web::detail {

namespace json = boost::json;

namespace {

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

json::value str(const QString& s) {
    return json::value(json::string(s.toStdString()));
}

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

// Sets the JSON members that carry one property; the names match those the setters record.
void putProperty(json::object& o, const Control& c, const QString& property) {
    const std::string p = property.toStdString();
    if (p == "bounds") {
        o["left"] = c.bounds().x();
        o["top"] = c.bounds().y();
        o["width"] = c.bounds().width();
        o["height"] = c.bounds().height();
    } else if (p == "visible") {
        o["visible"] = c.visible();
    } else if (p == "enabled") {
        o["enabled"] = c.enabled();
    } else if (p == "z") {
        o["z"] = c.z();
    } else if (p == "text") {
        o["text"] = str(c.text());
    } else if (p == "hint") {
        o["hint"] = str(c.hint());
    } else if (p == "align") {
        o["align"] = alignName(c.align());
    } else if (p == "border") {
        o["border"] = {{"width", c.borderWidth()}, {"color", colorValue(c.borderColor())}};
    } else if (p == "font") {
        o["font"] = {{"family", str(c.font().family)}, {"size", c.font().size}, {"bold", c.font().bold}};
    } else if (p == "color") {
        o["color"] = colorValue(c.color());
    } else if (p == "background") {
        o["background"] = colorValue(c.background());
    } else if (p == "maxLength") {
        o["maxLength"] = c.maxLength();
    } else if (p == "upperCase") {
        o["upperCase"] = c.upperCase();
    } else if (p == "password") {
        o["password"] = c.password();
    } else if (p == "submitOnEnter") {
        o["submitOnEnter"] = c.submitOnEnter();
    } else if (p == "imageUrl") {
        o["imageUrl"] = str(c.imageUrl());
    } else if (p == "items") {
        o["items"] = strings(c.items());
        o["keys"] = strings(c.itemKeys());
    } else if (p == "selected") {
        o["selected"] = c.selected();
    } else if (p == "noSelectionText") {
        o["noSelectionText"] = str(c.noSelectionText());
    } else if (p == "columns") {
        o["columns"] = strings(c.columns());
    } else if (p == "columnAligns") {
        json::array a;
        for (Align al : c.columnAligns()) a.push_back(json::value(alignName(al)));
        o["columnAligns"] = std::move(a);
    } else if (p == "highlightColor") {
        o["highlightColor"] = colorValue(c.highlightColor());
    } else if (p == "rows") {
        json::array rows;
        rows.reserve(c.rows().size());
        for (const GridRow& r : c.rows()) {
            rows.push_back(json::object{
                {"link", str(r.link)}, {"cells", strings(r.cells)}, {"highlighted", r.highlighted}});
        }
        o["rows"] = std::move(rows);
    } else if (p == "comboItems") {
        json::array items;
        for (const ComboItem& i : c.comboItems())
            items.push_back(json::object{{"key", str(i.key)}, {"text", str(i.text)}});
        o["comboItems"] = std::move(items);
    } else if (p == "selectedKey") {
        o["selectedKey"] = str(c.selectedKey());
    } else if (p == "interval") {
        o["interval"] = c.interval();
    }
}

const char* const commonProperties[] = {"bounds", "visible", "enabled", "z",     "text",      "hint",
                                        "align",  "border",  "font",    "color", "background"};

void putKindProperties(json::object& o, const Control& c) {
    auto put = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) putProperty(o, c, QString::fromLatin1(n));
    };
    switch (c.kind()) {
        case Kind::Edit:
            put({"maxLength", "upperCase", "password", "submitOnEnter"});
            break;
        case Kind::Image:
            put({"imageUrl"});
            break;
        case Kind::ListBox:
            put({"items", "selected", "noSelectionText"});
            break;
        case Kind::Grid:
            put({"columns", "columnAligns", "highlightColor", "rows"});
            break;
        case Kind::ComboBox:
            put({"comboItems", "selectedKey", "noSelectionText"});
            break;
        case Kind::Timer:
            put({"interval"});
            break;
        default:
            break;
    }
}

}  // namespace

json::object controlJson(Form& form, const Control& c) {
    json::object o;
    o["name"] = str(c.name());
    o["kind"] = kindName(c.kind());
    o["parent"] = str(c.parent());
    for (const char* p : commonProperties) putProperty(o, c, QString::fromLatin1(p));
    putKindProperties(o, c);
    json::object events;
    for (const auto& [kind, mode] : form.events(c.name())) {
        events[kind.toStdString()] = mode == Mode::Submit ? "submit" : "async";
    }
    o["events"] = std::move(events);
    return o;
}

json::object formJson(Form& form) {
    json::array controls;
    controls.reserve(form.controls().size());
    for (const auto& c : form.controls()) controls.push_back(controlJson(form, *c));
    return json::object{{"title", str(form.title())},
                        {"background", colorValue(form.pageBackground())},
                        {"controls", std::move(controls)}};
}

json::object replyJson(Form& form, const Form::Pending& pending, bool full) {
    json::object reply;
    if (full) {
        reply["form"] = formJson(form);
    } else {
        json::object changes;
        for (const auto& [name, properties] : pending.changes) {
            const Control* c = form.find(name);
            if (!c) continue;
            json::object o;
            for (const QString& p : properties) putProperty(o, *c, p);
            if (!o.empty()) changes[name.toStdString()] = std::move(o);
        }
        reply["changes"] = std::move(changes);
    }
    if (!pending.focus.isEmpty()) reply["focus"] = str(pending.focus);
    if (!pending.alerts.isEmpty()) reply["alerts"] = strings(pending.alerts);
    if (!pending.scripts.isEmpty()) reply["scripts"] = strings(pending.scripts);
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
