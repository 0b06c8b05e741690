// The office page's backup line: when the last backup was proven, a failure in plain words until
// a later backup proves, and a button for a backup now. A program without backups shows neither.

#include "office/OfficeForm.h"

#include "park/backup_keeper.h"

namespace office {

namespace {

const QString kState = QStringLiteral("backup_state");
const QString kNow = QStringLiteral("b_backup");
const QString kWhen = QStringLiteral("dd/MM/yyyy HH:mm");

// The order of the tests decides what the operator reads. A running backup hides an earlier
// failure, a failure hides the last proven backup, and the next planned time appears only when
// none has been proven.
QString state_text(const park::backups::BackupState& s) {
    if (s.running) return QStringLiteral("Αντίγραφο ασφαλείας σε εξέλιξη…");
    if (s.failing)
        return QStringLiteral("ΠΡΟΣΟΧΗ: το αντίγραφο ασφαλείας της %1 απέτυχε: %2")
            .arg(s.failed_at.toString(kWhen), s.failure);
    if (s.last_proven.isValid())
        return QStringLiteral("Τελευταίο αντίγραφο ασφαλείας: %1 (ελέγχθηκε)")
            .arg(s.last_proven.toString(kWhen));
    if (s.next.isValid())
        return QStringLiteral("Επόμενο αντίγραφο ασφαλείας: %1").arg(s.next.toString(kWhen));
    return QStringLiteral("Κανένα αντίγραφο ασφαλείας ακόμη");
}

}  // namespace

// The button starts hidden and the label empty; show_backup_state reveals the button once it finds
// a keeper.
void OfficeForm::add_backup_controls() {
    auto& state = add(web::Kind::Label, kState, QString(), QRect(300, 64, 490, 22));
    state.setFont(web::Font{QStringLiteral("Arial"), 10, false});
    state.setColor(Qt::white);
    auto& now = add(web::Kind::Button, kNow, QString(), QRect(800, 62, 150, 26));
    now.setText(QStringLiteral("Αντίγραφο τώρα"));
    now.setFont(web::Font{QStringLiteral("Arial"), 10, false});
    now.setVisible(false);
    on(now, web::EventKind::Click, [this](const web::Event&) { backupClick(); });
}

void OfficeForm::show_backup_state() {
    const auto keeper = park::backups::BackupKeeper::program();
    web::Control& state = control(kState);
    web::Control& now = control(kNow);
    // Each property is written only when it differs, so repeated refreshes in the same state leave
    // the controls untouched.
    if (now.visible() != bool(keeper)) now.setVisible(bool(keeper));
    if (!keeper) return;
    const park::backups::BackupState s = keeper->state();
    const QString text = state_text(s);
    if (state.text() != text) state.setText(text);
    // Red follows the order used in state_text: while a new backup runs, its text stays white even
    // if the last one failed.
    const QColor colour = s.failing && !s.running ? QColor(255, 80, 80) : QColor(Qt::white);
    if (state.color() != colour) state.setColor(colour);
}

void OfficeForm::backupClick() {
    const auto keeper = park::backups::BackupKeeper::program();
    if (!keeper) return;
    // A database without users leaves current_user_ at -1, and the request is then made under "-".
    const QString who = current_user_ >= 0 ? users_[current_user_].Onoma : QStringLiteral("-");
    if (!keeper->request(who)) {
        alert(QStringLiteral("Ένα αντίγραφο ασφαλείας γίνεται ήδη."));
        return;
    }
    log(QStringLiteral("office: user %1 asked for a backup").arg(who));
    // Set at once so the click has a visible answer; the next show_backup_state replaces it with
    // the keeper's own state.
    control(kState).setText(QStringLiteral("Αντίγραφο ασφαλείας σε εξέλιξη…"));
}

}  // namespace office
