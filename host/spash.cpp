/*
 * Constructing the window does the whole start: widgets first, then FormCreate claims the instance
 * key, prepares HTTPS, pages and cameras, starts the server and lastly the backups. A key already
 * held or a failed server start is not thrown but left for main to read through second_instance()
 * and server_running(). After that the event loop drives it: activation hides the window when
 * there is a tray, and a timer opens the start page once. The window's close button and the menu
 * both end in closeEvent, which quits the application.
 */
#include "host/spash.h"

#include "host/ServerController.h"
#include "host/camera_route.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace host {

namespace {

// The size equals Image1's fixed size, so the picture fills the label; of the window's 128 pixels
// in height, 50 are left for the log.
QPixmap product_picture() {
    QPixmap picture(412, 78);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 114, 168), 6));
    // Centre (44, 39) with radius 28 spans 16 to 72 across and 11 to 67 down, the same 56-pixel
    // square in which the P is centred.
    p.drawEllipse(QPoint(44, 39), 28, 28);
    p.setFont(QFont(QStringLiteral("Arial"), 26, QFont::Bold));
    p.drawText(QRect(16, 11, 56, 56), Qt::AlignCenter, QStringLiteral("P"));
    p.setPen(Qt::black);
    p.drawText(QRect(90, 6, 320, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ornis park"));
    p.setFont(QFont(QStringLiteral("Arial"), 11));
    p.setPen(QColor(20, 114, 168));
    p.drawText(QRect(92, 44, 320, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kelvo systems"));
    return picture;
}

QIcon tray_picture() {
    QPixmap picture(32, 32);
    // A new pixmap's contents are undefined; the fill keeps the corners outside the rounded square
    // clear.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 114, 168));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("P"));
    return QIcon(picture);
}

}  // namespace

Tsplashform::Tsplashform(const QString& programFile, bool hasDisplay)
    : QWidget(nullptr,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      programFile_(programFile),
      hasDisplay_(hasDisplay) {
    setWindowTitle(QStringLiteral("Kelvo systems - Ornis park"));
    setFixedSize(412, 128);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    Image1 = new QLabel(this);
    Image1->setFixedSize(412, 78);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setPixmap(product_picture());
    memoLog = new QPlainTextEdit(this);
    memoLog->setReadOnly(true);
    memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Image1);
    layout->addWidget(memoLog);

    PopupMenu = new QMenu(this);
    N2 = PopupMenu->addAction(QStringLiteral("Μεγιστοποίηση"));
    N2->setObjectName(QStringLiteral("N2"));
    N1 = PopupMenu->addAction(QStringLiteral("Τερματισμός"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N2, &QAction::triggered, this, &Tsplashform::N2Click);
    connect(N1, &QAction::triggered, this, &Tsplashform::N1Click);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Tsplashform::Timer1Timer);
    Timer1->start();

    // Comes last because FormCreate writes to memoLog and may stop Timer1, so both must exist by
    // then.
    FormCreate();
}

// The server stops before the backups are withdrawn. Left to member order it would be the reverse,
// as backups_ is declared later and so destroyed first. The server pointer is null after a failed
// start or in a second copy.
Tsplashform::~Tsplashform() {
    if (IWStandAloneServer1) IWStandAloneServer1->stop();
    backups_.reset();
}

void Tsplashform::FormCreate() {
    const QStringList args = QCoreApplication::arguments();
    // Index 0 is the program itself, so value(7) is the seventh argument, or an empty string when
    // fewer are given. The application name is part of the key, so main must set it before
    // creating this window.
    JustOnce_ = std::make_unique<JustOnce>(
        instance_key(programFile_, QCoreApplication::applicationName(), args.value(7)));
    if (!JustOnce_->Enable()) {
        secondInstance_ = true;
        Timer1->stop();
        return;
    }

    web::ServerOptions options = TIWServerController::options();
    port_ = options.port;
    HttpsSetup https;
    std::unique_ptr<web::Server> server;
    int cameras = 0;
    try {
        // HTTPS asked for but unusable stops the start: the pages never run in clear instead.
        https = https_setup(programFile_, options.allowedHosts);
        // Copied, not moved: https.tls is read again below to choose the scheme of the start page.
        options.tls = https.tls;
        server = std::make_unique<web::Server>(options, server_pages(options, programFile_));
        if (!https.own_certificate.empty())
            server->addStaticFile(kOwnCertificatePath, "application/x-x509-ca-cert", https.own_certificate);
        cameras = add_camera_route(*server, programFile_);
        // Started after the pages, the certificate and the camera route are in place, so the first
        // request finds them all. The server stays in a local variable until this succeeds, which
        // keeps server_running() false after a failure.
        server->start();
    } catch (const std::exception& e) {
        // The program goes on without a server; the tray menu can still end it.
        const QString message = QString::fromLocal8Bit(e.what());
        std::fprintf(stderr, "ornis_park: the web server did not start on port %d: %s\n", port_,
                     qPrintable(message));
        if (hasDisplay_) QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
        return;
    }
    // The configured port may be 0, so the port is read back from the running server, before the
    // pointer is moved away.
    port_ = server->port();
    IWStandAloneServer1 = std::move(server);
    backups_ = std::make_unique<ProgramBackups>(programFile_);
    memo(QStringLiteral("Server started"));
    memo(QStringLiteral("Port: ") + QString::number(port_));
    for (const QString& line : https.lines) memo(line);
    secure_start_page_ = https.tls && !https.tls->plainHttp;
    if (cameras > 0) memo(QStringLiteral("Cameras: ") + QString::number(cameras));
    memo(QString());
}

void Tsplashform::memo(const QString& line) {
    memoLog->appendPlainText(line);
    if (!hasDisplay_) {
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        // Standard output to a pipe or file is held in a buffer; flushing lets a reader see each
        // line at once.
        std::fflush(stdout);
    }
}

void Tsplashform::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The same event type also reports losing activation; the isActiveWindow() test leaves that
    // out.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void Tsplashform::FormActivate() {
    if (hasDisplay_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!TrayIcon) {
            TrayIcon = new QSystemTrayIcon(tray_picture(), this);
            TrayIcon->setContextMenu(PopupMenu);
        }
        TrayIcon->show();
        // Only with a tray to come back through: otherwise the window is the way to end the program.
        hide();
    }
    // Once Timer1Timer has run, startPageOpened_ keeps later activations from opening another
    // browser page.
    if (!Timer1->isActive() && port_ != 0 && !startPageOpened_) Timer1->start();
}

// The path is written out here and must match the startPath under which server_pages registers the
// kiosk.
QString Tsplashform::start_page() const {
    // The local page stays on plain HTTP where it is served: it never crosses the network.
    return (secure_start_page_ ? QStringLiteral("https://127.0.0.1:%1/$/start")
                               : QStringLiteral("http://127.0.0.1:%1/$/start"))
        .arg(port_);
}

void Tsplashform::open_start_page() {
    if (hasDisplay_) QDesktopServices::openUrl(QUrl(start_page()));
}

void Tsplashform::Timer1Timer() {
    // A QTimer repeats by default; without the stop a page would open every second.
    Timer1->stop();
    startPageOpened_ = true;
    open_start_page();
}

void Tsplashform::N2Click() {
    open_start_page();
}

void Tsplashform::N1Click() {
    // A close event is sent even to a hidden window, so this reaches closeEvent from the tray as
    // well.
    close();
}

void Tsplashform::closeEvent(QCloseEvent* event) {
    event->accept();
    // main turns off quitting on the last closed window, so closing alone would leave the server
    // running.
    QCoreApplication::quit();
}

std::vector<CaptionTarget::Component> Tsplashform::captionComponents() {
    return {
        {QStringLiteral("N2"), true, [this](const QString& c) { N2->setText(c); }},
        {QStringLiteral("N1"), true, [this](const QString& c) { N1->setText(c); }},
    };
}

}  // namespace host
