/*
 * Puts the text in a critical message box and blocks until it is dismissed.
 */
#include "calls/error_box.h"

#include <QMessageBox>

namespace calls {

void report_error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("Dialview?"), text, QMessageBox::Ok);
}

}  // namespace calls
