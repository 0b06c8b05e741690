#pragma once
// How an event from the page is carried out, apart from any transport: the form's check, the
// fields the page sent, the handler and the reply. The server and every test drive forms through
// this one function, so that what a test sees is what a page gets.

#include "form.h"

#include <map>
#include <optional>

namespace web {

// An event as the page sends it: the event itself and the texts of its edits and choices.
struct EventRequest {
    Event event;
    std::map<QString, QString> fields;  // control name -> edit text, combo key, list row
};

struct EventReply {
    // Why the form does not accept the event now; then nothing was applied or run, and what was
    // pending stays for the next reply.
    std::optional<QString> refused;
    // An error that escaped the handler. The page is shown it as an alert (it is among
    // pending.alerts too) and the session goes on.
    std::optional<QString> handlerError;
    Form::Pending pending;  // what the reply carries
    bool full = false;      // answer with the whole form rather than the changes
};

// Checks that the form accepts the event, applies the fields (with a selection the event carries)
// all or nothing, runs the bound handler and takes what it changed.
EventReply handleEvent(Form& form, EventRequest request);

// The page asks for its whole form (a load or a reload), with the texts of its fields: they are
// applied all or nothing as an event's are, no handler runs, and the reply is the whole form.
EventReply handleFormRequest(Form& form, const std::map<QString, QString>& fields);

}  // namespace web
