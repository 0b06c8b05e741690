/*
 * Shows the rows of the call log it owns and lets the user clear them after a question. The list
 * is never edited directly: writing, loading or clearing changes the log, whose rows_changed
 * signal leads to show_rows.
 */
#include "calls/logs_.h"

#include "calls/error_box.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>

#include <stdexcept>

namespace {

QIcon clear_icon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 2.2));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return QIcon(pixmap);
}

}  // namespace

TallLogs::TallLogs(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("allLogs"));
    setWindowTitle(QStringLiteral("Logs"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(490, 250);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // The list begins at 250 - 214 = 36, below the button that ends at 4 + 29 = 33, and reaches
    // the bottom edge.
    ListBox1->setGeometry(0, 250 - 214, 490, 214);

    BitBtn1 = new QToolButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(456, 4, 29, 29);
    BitBtn1->setToolTip(QStringLiteral("Clear logs"));
    BitBtn1->setIcon(clear_icon());
    connect(BitBtn1, &QToolButton::clicked, this, &TallLogs::BitBtn1Click);

    connect(&log_, &calls::CallLog::rows_changed, this, &TallLogs::show_rows);
}

// Rebuilds the whole list from the log, so a selection does not outlive a change.
void TallLogs::show_rows() {
    ListBox1->clear();
    ListBox1->addItems(log_.rows());
}

void TallLogs::BitBtn1Click() {
    // Anything but Yes, closing the box included, leaves the log untouched.
    if (QMessageBox::question(this, QStringLiteral("Confirm"), QStringLiteral("Are you sure?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // Throws when the file cannot be written. It is caught here because exceptions must not
        // leave a slot into Qt's event loop.
        log_.clear();
    } catch (const std::exception& e) {
        calls::report_error(this, QString::fromLocal8Bit(e.what()));
    }
}
