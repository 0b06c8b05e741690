// Plate input: the on-screen keys, the physical keyboard of the plate field, Enter and "<".

#include "park/Unit2.h"

#include "park/plate_rules.h"

#include <algorithm>
#include <vector>

namespace park {

namespace {

constexpr const char* kDurationReset = "00:00:00";

}  // namespace

void Tmainpark::IWButton3AsyncClick(const web::Event& e) {
    if (pinakida.text().size() > 6) pinakida.setText(QString());
    // Letters only for the first three places.
    if (pinakida.text().size() > 2) return;
    diarkeia.setText(kDurationReset);
    pinakida.setText(pinakida.text() + control(e.control).text());
    setFocus(pinakida);
}

void Tmainpark::IWButton12AsyncClick(const web::Event& e) {
    if (pinakida.text().size() > 6) pinakida.setText(QString());
    // Digits only after the three letters.
    if (pinakida.text().size() < 3) return;
    pinakida.setText(pinakida.text() + control(e.control).text());
    setFocus(pinakida);
}

void Tmainpark::IWButton26Click(const web::Event&) {
    if (pinakida.text().isEmpty()) return;
    diarkeia.setText(kDurationReset);
    pinakida.setText(pinakida.text().chopped(1));
    setFocus(pinakida);
}

void Tmainpark::pinakidaAsyncKeyDown(const web::Event&) {
    diarkeia.setText(kDurationReset);
    pinakida.setText(normalise_typed_plate(pinakida.text(), euplates));
}

void Tmainpark::pinakidaSubmit(const web::Event&) {
    if (list_shown) {
        const std::vector<ParkedCar>& cars = list_shown->cars;
        const QString plate = pinakida.text();
        const auto car =
            std::find_if(cars.begin(), cars.end(), [&](const ParkedCar& c) { return c.plate == plate; });
        // Only the selection moves: the chosen stay and its duration stay as they were.
        if (car != cars.end()) listapin.setSelected(static_cast<int>(car - cars.begin()));
    }
    kataxvrhsh_script();
}

void Tmainpark::messagetextAsyncClick(const web::Event&) {}

// A whole-page answer, so that panels shown or hidden by the check come back drawn in full.
void Tmainpark::refreshpage() {
    requestFullRefresh();
}

}  // namespace park
