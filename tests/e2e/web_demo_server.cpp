// A small form on the web platform for the browser tests: every kind of control, a handler
// that fails, a modal panel and a timer. Usage: web_demo_server <port> (0 = any free port); it
// prints "listening <port>" and runs until SIGTERM or SIGINT.

#include "platform/web/server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Builds the form and wires its handlers. Controls refer to their parent, and handlers to their
// controls, by name, so a renamed control has to be changed in each of these places. The handlers
// capture the form by reference, which holds because the returned unique_ptr moves without moving
// the form.
std::unique_ptr<web::Form> demoForm() {
    auto form = std::make_unique<web::Form>("Demo form");
    web::Form& f = *form;
    f.setPageBackground(QColor(32, 32, 32));
    using web::Kind;
    auto& panel = f.add(Kind::Region, "panel", "", QRect(13, 15, 640, 420));
    panel.setBackground(QColor(0, 0, 0));
    auto& caption = f.add(Kind::Label, "caption", "panel", QRect(10, 10, 200, 30));
    caption.setText("Name:");
    caption.setColor(Qt::white);
    caption.setAlign(web::Align::Right);
    caption.setFont({"Arial", 14, true});
    auto& name = f.add(Kind::Edit, "name", "panel", QRect(220, 10, 200, 36));
    name.setFont({"DejaVu Sans Mono,monospace", 16, false});
    // Goes with the Submit handler on "name" below.
    name.setSubmitOnEnter(true);
    auto& echo = f.add(Kind::Label, "echo", "panel", QRect(430, 10, 200, 30));
    echo.setColor(Qt::yellow);
    auto& add = f.add(Kind::Button, "add", "panel", QRect(10, 60, 100, 40));
    add.setText("Add");
    add.setBackground(QColor(128, 215, 218));
    auto& count = f.add(Kind::Label, "count", "panel", QRect(120, 60, 80, 40));
    count.setText("0");
    count.setColor(Qt::white);
    auto& boom = f.add(Kind::Button, "boom", "panel", QRect(210, 60, 100, 40));
    boom.setText("Fail");
    auto& open = f.add(Kind::Button, "open", "panel", QRect(320, 60, 100, 40));
    open.setText("Open");
    auto& full = f.add(Kind::Button, "full", "panel", QRect(430, 60, 100, 40));
    full.setText("Full");
    auto& list = f.add(Kind::ListBox, "list", "panel", QRect(10, 110, 200, 120));
    list.setItems({"first", "second", "third"});
    auto& grid = f.add(Kind::Grid, "grid", "panel", QRect(220, 110, 300, 120));
    grid.setColumns({"", ""});
    grid.setColumnAligns({web::Align::Left, web::Align::Right});
    grid.setHighlightColor(QColor(128, 215, 218));
    grid.setColor(Qt::white);
    // The first value of a row is its link, which the click handler on the grid compares with the
    // event's value; the last is its highlight.
    grid.setRows({{"7", {"Hour", "2.50"}, false}, {"9", {"Day", "12.00"}, false}});
    auto& combo = f.add(Kind::ComboBox, "combo", "panel", QRect(10, 240, 200, 30));
    combo.setComboItems({{"1", "Cash"}, {"4", "Card"}});
    auto& pic = f.add(Kind::Image, "pic", "panel", QRect(220, 240, 60, 60));
    pic.setImageUrl("/img/dot.svg");
    auto& clock = f.add(Kind::Label, "clock", "panel", QRect(300, 240, 150, 30));
    clock.setText("-");
    clock.setColor(Qt::black);
    clock.setBackground(Qt::yellow);
    clock.setAlign(web::Align::Center);
    // Starts hidden. The "open" and "close" handlers only switch its visibility, and addModalPanel
    // below names it as modal.
    auto& dialog = f.add(Kind::Region, "dialog", "panel", QRect(150, 120, 300, 150));
    dialog.setBackground(QColor(20, 114, 168));
    dialog.setBorder(3, Qt::white);
    dialog.setVisible(false);
    dialog.setZ(1000);
    auto& close = f.add(Kind::Button, "close", "dialog", QRect(100, 90, 100, 40));
    close.setText("Close");
    auto& tick = f.add(Kind::Timer, "tick", "", QRect());
    tick.setInterval(1000);
    f.addModalPanel("dialog");

    f.on("name", web::EventKind::KeyDown,
         [&f](const web::Event&) { f.control("echo").setText(f.control("name").text().toUpper()); });
    f.on("name", web::EventKind::Submit,
         [&f](const web::Event&) { f.control("echo").setText("submitted " + f.control("name").text()); });
    // The label's text is the counter itself: it is read, raised by one and written back, so "0"
    // becomes "1".
    f.on("add", web::EventKind::Click, [&f](const web::Event&) {
        auto& c = f.control("count");
        c.setText(QString::number(c.text().toInt() + 1));
        f.setFocus("name");
    });
    // The failing handler: the exception is left to leave it, so that the platform has to deal
    // with it.
    f.on("boom", web::EventKind::Click,
         [](const web::Event&) { throw std::runtime_error("Something broke"); });
    f.on("open", web::EventKind::Click, [&f](const web::Event&) { f.control("dialog").setVisible(true); });
    f.on("close", web::EventKind::Click, [&f](const web::Event&) { f.control("dialog").setVisible(false); });
    f.on("full", web::EventKind::Click, web::Mode::Submit,
         [&f](const web::Event&) { f.control("echo").setText("full"); });
    f.on("list", web::EventKind::Click, [&f](const web::Event&) {
        auto& l = f.control("list");
        // selected() is negative when no item is chosen, and at() must not be called with such an
        // index.
        f.control("echo").setText(l.selected() < 0 ? QString("none") : l.items().at(l.selected()));
    });
    f.on("grid", web::EventKind::Click, [&f](const web::Event& e) {
        auto& g = f.control("grid");
        // A copy: the highlights change in the grid only with setRows. A click on link 9 sets row
        // 9 and clears row 7, so at most the clicked row stays lit.
        auto rows = g.rows();
        for (auto& r : rows) r.highlighted = r.link == e.value;
        g.setRows(rows);
        f.control("echo").setText("row " + e.value);
    });
    f.on("combo", web::EventKind::Change,
         [&f](const web::Event&) { f.control("echo").setText("key " + f.control("combo").selectedKey()); });
    f.on("pic", web::EventKind::Click, [&f](const web::Event&) { f.control("echo").setText("picture"); });
    f.on("tick", web::EventKind::Timer, [&f](const web::Event&) {
        auto& c = f.control("clock");
        // The first text, "-", is no number and toInt() gives 0 for it, so the first tick shows 1.
        c.setText(QString::number(c.text().toInt() + 1));
    });
    f.setFocus("name");
    return form;
}

// Served under /img/dot.svg, the same path the "pic" control asks for; the two must match.
const char dot[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60'>"
    "<circle cx='30' cy='30' r='25' fill='#80d7da'/></svg>";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port>\n", argv[0]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // This has to come before server.start(). A thread with these signals unblocked could take a
    // SIGTERM, whose default action ends the process before server.stop(); sigwait below also
    // needs them blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the server's threads inherit the mask

    web::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = static_cast<uint16_t>(std::atoi(argv[1]));
    web::Server server(options, demoForm);
    server.addStaticFile("/img/dot.svg", "image/svg+xml", dot);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Printed only after start() has succeeded, with the port really in use, which matters when 0
    // was asked for. The flush is needed because stdout to a pipe is buffered, and a test waiting
    // for this line would not see it.
    std::printf("listening %u\n", server.port());
    std::fflush(stdout);
    int sig = 0;
    // The main thread sleeps here while the server works, then stops it in ordinary code rather
    // than inside a signal handler.
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}
