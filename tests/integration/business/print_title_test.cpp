// The document-type title printed as "#DOC": the register and the title, as the session's
// document-type list shows them, also for types that a narrowed list leaves out.
#include "business_fixture.h"
#include "common/kelvotools.h"

#include <QFile>

namespace business_test {
namespace {

TEST_F(BusinessTest, EveryDocumentPrintsItsTypeTitleInTheListsForm) {
    other().execute(R"(insert into "tameia" ("Aa", "Tameio") values (1, 'Ταμείο πύλης'))");
    const QString device = root + "lpt1";
    QFile(device).open(QIODevice::WriteOnly);
    qputenv("ORNIS_LPT_DEVICE", device.toUtf8());
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(root + "ornis_park/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("bookin.txt", "IN|#DOC\r\n");
    write("bookout.txt", "OUT|#DOC\r\n");
    // Two exit types: the session's list holds only them, not the entry or cancellation type.
    park_ini(
        "productcode=PARK-IN\noutbound=95,96\nbookformin=bookin.txt\nbookformout=bookout.txt\n"
        "lptdos=0\nlptreverse=0");
    start();
    enter("ABE1234");
    choose("ABE1234", 10);
    send("IWButton2", "click");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("akyrwtikob", "click");
    qunsetenv("ORNIS_LPT_DEVICE");

    QFile book(device);
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    EXPECT_EQ(from_windows_1253(book.readAll()).toStdString(),
              QStringLiteral("IN|Ταμείο πύλης / Απόδειξη εισόδου στάθμευσης\r\n"
                             "OUT|Ταμείο πύλης / Απόδειξη λιανικής πώλησης\r\n"
                             "OUT|Ταμείο πύλης / Ακυρωτικό παραστατικό\r\n")
                  .toStdString());
}

}  // namespace
}  // namespace business_test
