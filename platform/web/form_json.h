#pragma once
// How a form travels to the browser: the whole form, or only what a handler changed.

#include "form.h"

#include <boost/json/object.hpp>

namespace web::detail {

boost::json::object controlJson(Form& form, const Control& c);
boost::json::object formJson(Form& form);
// A reply to an event: the changed properties (or the whole form when full), then the focus,
// alerts and scripts the handler asked for.
boost::json::object replyJson(Form& form, const Form::Pending& pending, bool full);

}  // namespace web::detail
