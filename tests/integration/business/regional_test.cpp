// What a sale shows and prints on a machine without a locale, and a service list with one broken
// tariff among good ones.

#include "business_fixture.h"
#include "common/CLogDisk.h"
#include "common/kelvotools.h"

#include <QLocale>

namespace {

using business_test::BusinessTest;

QStringList shown_services(park::Tmainpark& f) {
    QStringList shown;
    for (const web::GridRow& row : f.control("listaproiontvn").rows()) shown << row.cells.join('=');
    return shown;
}

// ctest runs this under LANG=C and with no locale variable at all (see CMakeLists): the kiosk then
// shows and prints Greek formats, not the C locale's "." and spelled-out month pattern.
TEST_F(BusinessTest, WithoutALocaleThePageAndTheBookAreGreek) {
    if (QLocale::system().language() != QLocale::C) GTEST_SKIP() << "needs a process without a locale";
    book_to_file("IN|#PLA|#OUT|#TOT\r\n", "OUT|#PLA|#INB|#OUT|#TOT\r\n");
    park_ini("productcode=PARK-IN\nbookformin=bookin.txt\nbookformout=bookout.txt\nlptdos=0\nlptreverse=0");
    start();
    enter("ABE1234");
    other().execute(R"(update "pvlhseis" set "Hmeromhnia" = '2025-03-03 13:30:01' where "Parastatiko" = 94)");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("proionta"));
    EXPECT_TRUE(shown_services(*form).contains(QStringLiteral("Πλύσιμο=12,40")));
    send("listaproiontvn", "click", {}, 0, "10");
    send("IWButton2", "click");

    const QStringList book = book_text().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(book.size(), 2);
    EXPECT_TRUE(book[0].startsWith(QStringLiteral("IN|ABE1234|"))) << book[0].toStdString();
    EXPECT_TRUE(book[0].endsWith(QStringLiteral("|0,00"))) << book[0].toStdString();
    // The entry time as a Greek short date and long time.
    EXPECT_TRUE(book[1].startsWith(QStringLiteral("OUT|ABE1234|3/3/25 13:30:01|"))) << book[1].toStdString();
    EXPECT_TRUE(book[1].endsWith(QStringLiteral("|12,40"))) << book[1].toStdString();
}

// A service whose tariff has an unreadable time is left out; every other service is still offered
// and priced, and the error names the service once, on the page and in the log.
TEST_F(BusinessTest, ABrokenTariffLeavesOnlyItsServiceOut) {
    other().execute(
        R"(insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", )"
        R"("Kvdikos", "Omada") values (14, 'Νυχτερινή', '60|2|8|20|1234567', 0, 24, 1, 'PARK-NIGHT', 67))");
    start();
    enter("ABE1234");
    backdate_open_stay("ABE1234", 90);
    told();
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("proionta"));
    const QChar dec = regional_settings().decimalSeparator;
    const QStringList shown = shown_services(*form);
    EXPECT_EQ(shown.size(), 4) << shown.join(' ').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Ωριαία=6") + dec + "20"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Πλύσιμο=12") + dec + "40"));
    EXPECT_FALSE(shown.join(' ').contains(QStringLiteral("Νυχτερινή")));

    const QStringList alerts = told().alerts;
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("\"Νυχτερινή\""))) << alerts[0].toStdString();
    EXPECT_EQ(alerts[0].count(QStringLiteral("Νυχτερινή")), 1);
    EXPECT_EQ(form->logdisk->Lines().filter(QStringLiteral("Νυχτερινή")).size(), 1);

    // The car still leaves under a good service.
    send("listaproiontvn", "click", {}, 0, "11");
    send("IWButton2", "click");
    EXPECT_EQ(open_stays("ABE1234"), 0);
    EXPECT_EQ(documents(95), 1);
}

}  // namespace
