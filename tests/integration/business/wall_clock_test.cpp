// The duration shown for a chosen stay and the minutes its price counts agree, also when a
// daylight-saving change lies inside the stay.

#include "business_fixture.h"
#include "common/kelvotools.h"

#include <QRegularExpression>

namespace {

using business_test::BusinessTest;

// ctest also runs this with TZ=Europe/Athens and the clock set by faketime to the day after the
// last Sunday of March and of October (see CMakeLists), so that the stay spans the change.
TEST_F(BusinessTest, DurationAndPriceCountTheSameWallClockMinutes) {
    other().execute(
        R"(insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", )"
        R"("Kvdikos", "Omada") values (15, 'Ημερήσια', '100000|1|||', 0, 24, 1, 'PARK-DAY', 67))");
    // One wall-clock day and five minutes before now, in whole minutes.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime entry =
        QDateTime(now.date().addDays(-1), QTime(now.time().hour(), now.time().minute())).addSecs(-300);
    add_stay("ABE1234", entry);
    start();
    tick();
    const QStringList items = form->control("listapin").items();
    ASSERT_EQ(items.size(), 1);
    const QString row = form->control("listapin").itemKeys().at(0);
    send("listapin", "click", {{"listapin", row}}, 0, row);
    const QString duration = text("diarkeia");
    // 1445 minutes, or 1446 when a minute turned meanwhile; the elapsed time would be an hour off.
    EXPECT_TRUE(duration == "01:00:05" || duration == "01:00:06") << duration.toStdString();

    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("proionta"));
    send("listaproiontvn", "click", {}, 0, "15");
    // The price counts the entry minute too: one more than the duration's whole minutes.
    const QRegularExpressionMatch counted =
        QRegularExpression(QStringLiteral(" (\\d+)' \\(([0-9:]+)\\)$")).match(text("price_analysis"));
    ASSERT_TRUE(counted.hasMatch()) << text("price_analysis").toStdString();
    const int minutes = counted.captured(1).toInt();
    EXPECT_TRUE(minutes == 1446 || minutes == 1447) << minutes;
}

}  // namespace
