/*
 * Builds a fixed-size about box from a clickable picture, a version line, a description and the
 * maker's links. The links are opened by their label itself, while clicks on the picture come
 * through an event filter. The version text is filled in at show time.
 */
#include "calls/Unit4.h"

#include "calls/tray_icon.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const maker_name = "Kelvo Software";
const char* const maker_page = "https://www.kelvo.example/";
const char* const support_page = "https://www.kelvo.example/support";

}  // namespace

Tabout::Tabout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    picture_ = new QLabel(this);
    picture_->setPixmap(calls::TrayIcon::program_icon().pixmap(48, 48));
    picture_->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so this dialog watches the label's events and handles them in
    // eventFilter.
    picture_->installEventFilter(this);

    // Stays empty until showEvent sets its text.
    version_label = new QLabel(this);
    auto* description = new QLabel(QStringLiteral("Dialview, works with devices that \n"
                                                  "support TAPI protocol and can be used \n"
                                                  "on an  unlimited number of lines."),
                                   this);
    // The multi-argument arg fills the places in one pass; %2 and %3 appear twice, as link target
    // and as visible text.
    auto* maker = new QLabel(QStringLiteral("%1<br><a href=\"%2\">%2</a><br><a href=\"%3\">%3</a>")
                                 .arg(QString::fromLatin1(maker_name), QString::fromLatin1(maker_page),
                                      QString::fromLatin1(support_page)),
                             this);
    maker->setTextFormat(Qt::RichText);
    maker->setOpenExternalLinks(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    layout->addWidget(version_label);
    layout->addWidget(description);
    layout->addWidget(maker);
    // Ties the dialog to its layout's size hint, so it grows to fit when the version text arrives.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Tabout::showEvent(QShowEvent* event) {
    // Read at each show, so the application version may be set after this dialog was constructed.
    version_label->setText(QStringLiteral("Version: ") + QApplication::applicationVersion());
    QDialog::showEvent(event);
}

bool Tabout::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the release of any mouse button. Returning true ends the event here; everything else
    // goes to the base class.
    if (watched == picture_ && event->type() == QEvent::MouseButtonRelease) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(maker_page)));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
