// The kiosk's line about the program's backups: a failed or unproven backup is told to the
// attendant in one plain line under the logo, without stopping the gate, until a later backup
// proves.

#include "park/Unit2.h"

#include "park/backup_keeper.h"

namespace park {

namespace {

const QString kBackupLine = QStringLiteral("backup_line");

}  // namespace

void Tmainpark::add_backup_line() {
    auto& line = add(web::Kind::Label, kBackupLine, QStringLiteral("IWRegion1"), QRect(4, 121, 314, 20));
    line.setText(QStringLiteral("Προσοχή: το αντίγραφο ασφαλείας απέτυχε"));
    line.setFont(web::Font{QStringLiteral("Arial"), 10, true});
    line.setColor(Qt::yellow);
    line.setBackground(QColor(170, 0, 0));
    line.setAlign(web::Align::Center);
    line.setVisible(false);
}

void Tmainpark::show_backup_line() {
    const auto keeper = backups::BackupKeeper::program();
    const bool failing = keeper && keeper->failing();
    web::Control& line = control(kBackupLine);
    if (line.visible() != failing) line.setVisible(failing);
}

}  // namespace park
