// Plate cameras on the kiosk page: a car the gate's camera read comes into the plate field with
// its picture and is checked as the register image checks a typed plate; the attendant confirms.
// A read never writes a document, and never overwrites what the attendant is typing.

#include "park/Unit2.h"

#include "common/CLogDisk.h"
#include "park/camera_reads_table.h"
#include "park/plate_rules.h"

namespace park {

namespace {

const QString kPicture = QStringLiteral("camera_picture");
const QString kNote = QStringLiteral("camera_note");
const QString kCamera = QStringLiteral("Κάμερα");
const QString kWaiting = QStringLiteral("σε αναμονή");
const QString kCheck = QStringLiteral("έλεγχος");
const QString kLowConfidence = QStringLiteral("χαμηλή βεβαιότητα");
constexpr std::chrono::minutes kStillComing{2};
// A page at a camera's gate looks for the gate's cars four times a second, so a read reaches
// the attendant within a quarter of a second rather than a whole one. Such a tick that finds no
// car and no changed document touches no database; pages of no gate keep their one second.
constexpr int kGateTickMs = 250;
const QString kBreaksRules = QStringLiteral("δεν ταιριάζει με τους κανόνες πινακίδας");

}  // namespace

void Tmainpark::prepare_cameras() {
    auto settings =
        std::make_shared<CameraSettings>(read_camera_settings(cur + QStringLiteral("cameras.ini")));
    if (settings->cameras.empty()) return;
    cameras = std::move(settings);
    // Over the logo: the attendant sees the car beside the plate field, above any panel.
    auto& picture = add(web::Kind::Image, kPicture, IWRegion1.name(), QRect(4, 0, 300, 118));
    picture.setVisible(false);
    picture.setZ(60);
    auto& note = add(web::Kind::Label, kNote, IWRegion1.name(), QRect(12, 118, 306, 24));
    note.setVisible(false);
    note.setZ(60);
    note.setFont(web::Font{QStringLiteral("Arial"), 10, true});
}

bool Tmainpark::attendant_busy() const {
    if (messagedlg_.visible() || proionta.visible() || userwin.visible()) return true;
    const QString& typed = pinakida.text();
    return !typed.isEmpty() && typed != camera_plate;
}

QString Tmainpark::camera_doubt(const QString& plate, double confidence) const {
    QStringList doubts;
    if (confidence >= 0 && confidence < cameras->low_confidence)
        doubts << kLowConfidence + QStringLiteral(" %1%").arg(qRound(confidence * 100));
    // The plate rules without the check's message: the attendant corrects the field instead.
    if (!plate_follows_rules(plate, euplates)) doubts << kBreaksRules;
    return doubts.join(QStringLiteral(", "));
}

void Tmainpark::show_camera_read(const GateRead& read, const QString& plate) {
    web::Control& picture = control(kPicture);
    picture.setImageUrl(read.thumbnail.isEmpty() ? QString()
                                                 : QStringLiteral("data:image/jpeg;base64,") +
                                                       QString::fromLatin1(read.thumbnail.toBase64()));
    picture.setVisible(!read.thumbnail.isEmpty());
    web::Control& note = control(kNote);
    const QString doubt = camera_doubt(plate, read.confidence);
    note.setText(
        kCamera + QStringLiteral(": ") + plate +
        (doubt.isEmpty() ? QString() : QStringLiteral(" — ") + kCheck + QStringLiteral(": ") + doubt));
    note.setColor(doubt.isEmpty() ? QColor(0, 100, 0) : QColor(200, 0, 0));
    note.setVisible(true);
}

void Tmainpark::take_camera_read(const GateRead& read) {
    camera_car = read.car;
    camera_version = read.version;
    camera_read_id = read.read_id;
    // The keyboard's folding: Greek capitals and look-alikes as a typed plate gets them.
    const QString plate = normalise_plate(read.plate, euplates);
    show_camera_read(read, plate);
    pinakida.setText(plate);
    camera_plate = plate;
    if (!camera_doubt(plate, read.confidence).isEmpty()) {
        // Flagged: the attendant corrects the field and presses the register image.
        setFocus(pinakida);
        return;
    }
    kataxvrhsh_script(plate);
    // The check may show the plate as it was stored at entry.
    camera_plate = pinakida.text();
}

void Tmainpark::camera_tick() {
    if (!camera_gate_known) {
        camera_gate_known = true;
        camera_gate = gate_of_page(*cameras, startQuery(), clientAddress());
        // A page opened now offers the cars still coming in, not those of minutes ago.
        const auto recent = CameraGates::Clock::now() - kStillComing;
        for (auto n = CameraGates::shared().next(camera_gate, 0); n && n->arrived < recent;
             n = CameraGates::shared().next(camera_gate, camera_handled))
            camera_handled = n->car;
    }
    if (camera_gate.isEmpty()) return;
    if (IWTimer1.interval() != kGateTickMs) IWTimer1.setInterval(kGateTickMs);
    CameraGates& gates = CameraGates::shared();
    // A newer read of the car in the field (a camera's UPDATE): its picture, and its plate when
    // the field still shows the camera's and no panel waits on it.
    if (camera_car != 0) {
        const auto now = gates.car(camera_gate, camera_car);
        if (now && now->read_id != 0) camera_read_id = now->read_id;
        if (now && now->version != camera_version) {
            const QString plate = normalise_plate(now->plate, euplates);
            if (plate != camera_plate && !attendant_busy() && pinakida.text() == camera_plate) {
                take_camera_read(*now);
            } else {
                camera_version = now->version;
                show_camera_read(*now, plate);
            }
        }
    }
    const auto next = gates.next(camera_gate, camera_handled);
    if (!next) return;
    if (attendant_busy()) {
        web::Control& note = control(kNote);
        note.setText(kCamera + QStringLiteral(": ") + normalise_plate(next->plate, euplates) +
                     QStringLiteral(" — ") + kWaiting);
        note.setColor(QColor(180, 110, 0));
        note.setVisible(true);
        return;
    }
    camera_handled = next->car;
    take_camera_read(*next);
}

bool Tmainpark::camera_tick_quiet() {
    if (!camera_gate_known) return false;
    if (camera_gate.isEmpty()) return true;
    CameraGates& gates = CameraGates::shared();
    if (camera_car != 0) {
        const auto now = gates.car(camera_gate, camera_car);
        if (now && now->version != camera_version) return false;
    }
    return !gates.next(camera_gate, camera_handled);
}

void Tmainpark::camera_document_written(int documentId) {
    if (camera_car == 0) return;
    // The row may have been written after the page took the car.
    if (const auto now = CameraGates::shared().car(camera_gate, camera_car); now && now->read_id != 0)
        camera_read_id = now->read_id;
    const std::int64_t read = camera_read_id;
    camera_car_done();
    if (read == 0) return;
    try {
        camera_reads::confirm(*edatabase, read, documentId);
    } catch (const std::exception& e) {
        // The document stands; only its link to the read is missing.
        logdisk->Log(QStringLiteral("camera read %1 not linked to document %2: %3")
                         .arg(read)
                         .arg(documentId)
                         .arg(QString::fromStdString(e.what())));
    }
}

void Tmainpark::camera_car_done() {
    camera_car = 0;
    camera_version = 0;
    camera_read_id = 0;
}

}  // namespace park
