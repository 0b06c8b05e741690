// The kiosk prices through tariff::item_price: for stays of several lengths, the prices its service
// list shows, the analysis its memo holds and its log gets, and the sale line it writes are the
// ones the function gives for the same stay.

#include "business_fixture.h"
#include "common/CLogDisk.h"
#include "park/tariff_calc.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using business_test::BusinessTest;

struct Stay {
    const char* name;
    int minutes;  // how long before the check the car came
    int service;  // the service chosen for the sale
};

void PrintTo(const Stay& stay, std::ostream* out) {
    *out << stay.name;
}

class KioskPricing : public BusinessTest, public ::testing::WithParamInterface<Stay> {
  protected:
    // The function's price of a service row for the stay that began at `entry`, priced at `now`.
    tariff::Cost expected(const db::Row& service, const QDateTime& entry, const QDateTime& now) {
        tariff::PriceInput in;
        in.lianikh = service.toDouble("Lianikh");
        in.fpaT = service.toDouble("fpaT");
        in.notes = service.toText("Shmeivseis");
        in.entry = entry;
        in.now = now;
        in.durationCaption = text("diarkeiac");
        return tariff::item_price(in);
    }
};

TEST_P(KioskPricing, ListLogAndSaleAreTheFunctionsPrice) {
    const Stay& stay = GetParam();
    // Daytime periods (721 minutes, both bounds counted) with a first-day price, beside an
    // all-hours rule that covers a stay of up to 50 hours less a minute.
    other().execute(R"(insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", )"
                    R"("Kvdikos", "Omada") values (16, 'Ημέρα', ?, 0, 13, 1, 'PARK-DAY', 67))",
                    {QStringLiteral("721|3|08:00|20:00|1234567|1,5\r\n3000|9|||")});
    start();
    enter("ABE1234");
    backdate_open_stay("ABE1234", stay.minutes);
    const QDateTime entry =
        other()
            .query(R"(select "Hmeromhnia" from "pvlhseis" where "Parastatiko" = 94 and "Sxetiko" is null)")
            .rows.at(0)
            .toTimestamp("Hmeromhnia");

    // The kiosk reads the clock while pricing; a minute may turn meanwhile, so its price is the
    // function's at one end or the other of the check.
    const QDateTime before = QDateTime::currentDateTime();
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(visible("proionta"));

    const db::Result services = other().query(R"(select * from "apouhkh" where "Omada" = 67)");
    const auto service = [&](int aa) {
        const auto found = std::find_if(services.rows.begin(), services.rows.end(),
                                        [aa](const db::Row& row) { return row.toInt("Aa") == aa; });
        if (found == services.rows.end()) throw std::runtime_error("no service " + std::to_string(aa));
        return *found;
    };
    const auto& rows = form->control("listaproiontvn").rows();
    ASSERT_EQ(rows.size(), services.rows.size());
    for (const web::GridRow& row : rows) {
        SCOPED_TRACE(row.link.toStdString());
        const db::Row s = service(row.link.toInt());
        // The amount, then the mark of a stay no tariff line covers.
        const QString amount = row.cells.at(1).section(' ', 0, 0);
        const bool marked = row.cells.at(1) != amount;
        const double shown = QString(amount).replace(regional_settings().decimalSeparator, '.').toDouble();
        const tariff::Cost early = expected(s, entry, before), late = expected(s, entry, after);
        EXPECT_TRUE((std::abs(shown - early.total) <= 0.005 && marked == early.uncovered) ||
                    (std::abs(shown - late.total) <= 0.005 && marked == late.uncovered))
            << row.cells.at(1).toStdString() << " for " << early.total << " or " << late.total;
        if (marked) {
            EXPECT_EQ(row.cells.at(1), tariff::marked_price(amount, true));
        }
    }

    send("listaproiontvn", "click", {}, 0, QString::number(stay.service));
    ASSERT_TRUE(visible("messagedlg_"));
    const db::Row chosen = service(stay.service);
    const QString memo = text("price_analysis");
    std::optional<tariff::Cost> cost;
    for (const QDateTime& now : {before, after})
        if (const tariff::Cost c = expected(chosen, entry, now); c.analysis.join('\n') == memo) cost = c;
    ASSERT_TRUE(cost) << "memo: " << memo.toStdString()
                      << "\nfunction: " << expected(chosen, entry, before).analysis.join('\n').toStdString();
    if (!memo.isEmpty()) {  // the log keeps one entry a line: the analysis's breaks become blanks
        const QString log_entry = QString(memo).replace('\n', ' ');
        EXPECT_TRUE(std::any_of(form->logdisk->Lines().begin(), form->logdisk->Lines().end(),
                                [&](const QString& line) { return line.endsWith('|' + log_entry); }))
            << form->logdisk->Lines().join('\n').toStdString();
    }

    send("IWButton2", "click");
    const db::Row sale = other().query(R"(select * from "pvlhseis" where "Parastatiko" = 95)").rows.at(0);
    const db::Row line =
        other().query(R"(select * from "grammes" where "Aapar" = ?)", {sale.toInt("Aa")}).rows.at(0);
    const tariff::SaleLine expect_line =
        tariff::sale_line(cost->total, chosen.toDouble("Lianikh"), chosen.toDouble("fpaT"), entry,
                          sale.toTimestamp("Hmeromhnia"));
    EXPECT_NEAR(line.toDouble("Posothta"), expect_line.posothta, 1e-9);
    EXPECT_NEAR(line.toDouble("Timh"), expect_line.timh, 1e-9);
    EXPECT_NEAR(sale.toDouble("synolo_"), expect_line.gross, 1e-9);
    // A time price is what the sale totals to, as the list showed it.
    if (chosen.toDouble("Lianikh") == 0 && cost->total != 0) {
        EXPECT_NEAR(sale.toDouble("synolo_"), cost->total, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Stays, KioskPricing,
                         ::testing::Values(Stay{"EntryMinute", 0, 12}, Stay{"FirstTier", 45, 11},
                                           Stay{"SecondTier", 90, 11}, Stay{"PastEveryTier", 200, 11},
                                           Stay{"FixedPrice", 30, 10}, Stay{"PerMinute", 59, 13},
                                           Stay{"TwoDaysDaytime", 26 * 60 + 10, 16},
                                           Stay{"ThreeDaysDaytime", 50 * 60, 16}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
