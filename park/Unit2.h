#pragma once
// Tmainpark: the kiosk form of one browser session. Its handlers live in the .cpp files of this
// folder, named by what they do; each section below belongs to one of them.

#include "platform/web/form.h"

namespace park {

class Tmainpark : public web::Form {
public:
    Tmainpark();
    ~Tmainpark() override;

    // ---- form layout and session start (layout.cpp, session_start.cpp) ----

    // ---- users and login (users.cpp) ----

    // ---- parked list and clock (parked_list.cpp) ----

    // ---- plate input and on-screen keyboard (keyboard.cpp) ----

    // ---- check-in (checkin.cpp) ----

    // ---- tariff and cost (tariff.cpp) ----

    // ---- check-out and sale document (checkout.cpp) ----

    // ---- cancellation (cancel.cpp) ----

    // ---- printing (printing.cpp) ----
};

}  // namespace park
