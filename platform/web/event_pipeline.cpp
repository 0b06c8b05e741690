#include "event_pipeline.h"

#include <exception>

namespace web {

namespace {

// A list row or combo choice that comes with the event is the control's new selection. It is
// checked and applied together with the fields, so a refusal leaves everything as it was. A key
// pressed in a list only moves the page's own highlight.
bool carriesSelection(const Control& target, const Event& event) {
    if (event.value.isEmpty()) return false;
    if (target.kind() == Kind::ListBox) return event.kind != EventKind::KeyDown;
    if (target.kind() == Kind::ComboBox) return event.kind == EventKind::Change;
    return false;
}

// A click on (or choice of) a row that has gone since the page drew it means no row of this
// list: the page gets the list's own selection back and no handler runs.
bool choosesGoneRow(const Control& target, const Event& event) {
    return target.kind() == Kind::ListBox && target.keyed() && !event.value.isEmpty() &&
           (event.kind == EventKind::Click || event.kind == EventKind::Change) &&
           !target.itemKeys().contains(event.value);
}

}  // namespace

EventReply handleEvent(Form& form, EventRequest request) {
    const Event& event = request.event;
    EventReply reply;
    QString why;
    if (!form.accepts(event.control, &why)) {
        reply.refused = why;
        return reply;
    }
    const Control& target = form.control(event.control);
    if (carriesSelection(target, event)) request.fields[event.control] = event.value;
    try {
        form.applyFields(request.fields);
    } catch (const EventRefused& e) {
        reply.refused = QString::fromUtf8(e.what());
        return reply;
    }
    // As the event was bound when it came: a submit brings the whole form back.
    const Mode mode = form.mode(event.control, event.kind);
    if (!choosesGoneRow(target, event)) {
        try {
            form.runHandler(event);
        } catch (const std::exception& e) {
            reply.handlerError = QString::fromUtf8(e.what());
        } catch (...) {
            reply.handlerError = QStringLiteral("unknown error");
        }
        if (reply.handlerError) form.alert(*reply.handlerError);
    }
    reply.pending = form.takePending();
    reply.full = reply.pending.fullRefresh || mode == Mode::Submit;
    return reply;
}

EventReply handleFormRequest(Form& form, const std::map<QString, QString>& fields) {
    EventReply reply;
    try {
        form.applyFields(fields);
    } catch (const EventRefused& e) {
        reply.refused = QString::fromUtf8(e.what());
        return reply;
    }
    reply.pending = form.takePending();
    reply.full = true;
    return reply;
}

}  // namespace web
