#include "calls/error_box.h"

#include <QApplication>
#include <QMessageBox>

namespace calls {

void report_error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

}  // namespace calls
