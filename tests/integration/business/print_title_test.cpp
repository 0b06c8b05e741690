// The document-type title printed as "#DOC": the register and the title, as the session's
// document-type list shows them, also for types that a narrowed list leaves out.
#include "business_fixture.h"
#include "common/kelvotools.h"

#include <QFile>

namespace business_test {
namespace {

TEST_F(BusinessTest, EveryDocumentPrintsItsTypeTitleInTheListsForm) {
    other().execute(R"(insert into "tameia" ("Aa", "Tameio") values (1, 'Ταμείο πύλης'))");
    book_to_file("IN|#DOC\r\n", "OUT|#DOC\r\n");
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
    EXPECT_EQ(book_text().toStdString(), QStringLiteral("IN|Ταμείο πύλης / Απόδειξη εισόδου στάθμευσης\r\n"
                                                        "OUT|Ταμείο πύλης / Απόδειξη λιανικής πώλησης\r\n"
                                                        "OUT|Ταμείο πύλης / Ακυρωτικό παραστατικό\r\n")
                                             .toStdString());
}

}  // namespace
}  // namespace business_test
