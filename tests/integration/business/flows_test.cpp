// Check-out variants, subscribers, positions, odd plates, cancellations and two sessions at once,
// each against a real embedded database through the kiosk form.

#include "business_fixture.h"
#include "common/CLogDisk.h"
#include "common/kelvotools.h"

#include <QFile>

#include <latch>
#include <thread>

namespace {

using business_test::BusinessTest;

// One check-out: the settings, the service and the button, and what the sale must look like.
struct CheckoutCase {
    const char* name;
    const char* ini;
    int service;
    const char* button;       // "IWButton2" ("Ναι") or "paramonh" ("Παραμονή")
    int minutes_ago;          // how long before the check-out the car came
    const char* chosen_type;  // picked in the document type selector; null when it is hidden
    int type;                 // the sale's document type
    double gross, quantity;
    bool still_parked;
};

const CheckoutCase kCheckouts[] = {
    {"fixed price, Ναι", "", 10, "IWButton2", 0, nullptr, 95, 12.4, 1, false},
    {"fixed price, Παραμονή", "", 10, "paramonh", 0, nullptr, 95, 12.4, 1, true},
    {"time price over 90 minutes", "", 11, "IWButton2", 90, nullptr, 95, 6.2, 1.5, false},
    // Charged for its entry minute; the quantity is one minute, not zero.
    {"time price under a minute", "", 13, "IWButton2", 0, nullptr, 95, 2, 1.0 / 60, false},
    {"charged nothing, zero-value type set", "zerodoc=97", 12, "IWButton2", 90, nullptr, 97, 0, 1, false},
    {"charged nothing, no zero-value type", "", 12, "IWButton2", 90, nullptr, 95, 0, 1, false},
    {"two outbound types, the second chosen", "outbound=95,96", 10, "IWButton2", 0, "96", 96, 12.4, 1, false},
    {"two outbound types, charged nothing", "outbound=95,96\nzerodoc=97", 12, "IWButton2", 90, "96", 97, 0, 1,
     false},
};

using CheckoutVariants = business_test::BusinessCases<CheckoutCase>;

TEST_P(CheckoutVariants, WriteTheSaleTheServiceAndSettingsCallFor) {
    const CheckoutCase& c = GetParam();
    park_ini(c.ini);
    start();
    enter("ABE1234");
    backdate_open_stay("ABE1234", c.minutes_ago);
    const QDateTime entryTime = other()
                                    .query(R"(select "Hmeromhnia" from "pvlhseis" where "Parastatiko" = 94)")
                                    .rows.at(0)
                                    .toTimestamp("Hmeromhnia");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("proionta"));
    EXPECT_EQ(visible("select_document"), c.chosen_type != nullptr);
    if (c.chosen_type) send("select_document", "change", {}, 0, c.chosen_type);
    send("listaproiontvn", "click", {}, 0, QString::number(c.service));
    const int64_t number = counter(c.type);
    send(c.button, "click");

    const db::Result sales = other().query(R"(select * from "pvlhseis" where "Parastatiko" <> 94)");
    ASSERT_EQ(sales.rows.size(), 1u);
    const db::Row& h = sales.rows.front();
    EXPECT_EQ(h.toInt("Parastatiko"), c.type);
    EXPECT_EQ(h.toInt("Ariumospar"), number);
    EXPECT_EQ(counter(c.type), number + 1);
    EXPECT_NEAR(h.toDouble("synolo_"), c.gross, 1e-9);
    EXPECT_NEAR(h.toDouble("synoloposothtas_"), c.quantity, 1e-9);
    const db::Row line =
        other().query(R"(select * from "grammes" where "Aapar" = ?)", {h.toInt("Aa")}).rows.at(0);
    EXPECT_EQ(line.toInt("Eidos"), c.service);
    EXPECT_NEAR(line.toDouble("Posothta"), c.quantity, 1e-9);
    EXPECT_NEAR(line.toDouble("Timh") * line.toDouble("Posothta"), h.toDouble("synolofpa_"), 1e-9);
    EXPECT_NEAR(h.toDouble("synolofpa_") * 1.24, c.gross, 1e-9);
    const db::Row stay =
        other().query(R"(select * from "kinhseis" where "aapar" = ?)", {h.toInt("Aa")}).rows.at(0);
    EXPECT_EQ(stay.toTimestamp("Enarjh"), entryTime);
    EXPECT_EQ(stay.toTimestamp("Lhjh"), h.toTimestamp("Hmeromhnia"));

    EXPECT_EQ(open_stays("ABE1234"), c.still_parked ? 1 : 0);
    EXPECT_EQ(listed(*form, "ABE1234"), c.still_parked);
    EXPECT_FALSE(visible("messagedlg_"));
    EXPECT_EQ(text("pinakida"), "");
}

INSTANTIATE_TEST_SUITE_P(BusinessTest, CheckoutVariants, ::testing::ValuesIn(kCheckouts),
                         business_test::case_name<CheckoutCase>);

// A subscriber comes without a position and leaves without choosing a service: the sale records
// the entry item at no charge, under the zero-value type.
struct SubscriberCase {
    const char* name;
    int ends_in_days;  // from now; negative: ended that many days ago
};
using Subscribers = business_test::BusinessCases<SubscriberCase>;

TEST_P(Subscribers, ValidOrExpiredComeAndLeaveWithoutAServiceList) {
    const SubscriberCase& c = GetParam();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime ends = now.addDays(c.ends_in_days);
    const QString status =
        c.ends_in_days > 0
            ? QStringLiteral("Λήξη: ") + format_date_time(ends, regional_settings().shortDateFormat)
            : QStringLiteral("έχει λήξει!");
    park_ini("productcode=PARK-IN\nzerodoc=97");
    add_subscription("KEN2222", now.addDays(-60), ends);
    // A subscription that has not started yet does not count.
    add_subscription("ZEN3333", now.addDays(1), now.addDays(30));
    start();

    send("kataxvrhsh", "click", {{"pinakida", "ZEN3333"}});
    EXPECT_TRUE(visible("park_position"));
    EXPECT_FALSE(form->from_subscription);
    click("IWButton1");

    send("kataxvrhsh", "click", {{"pinakida", "KEN2222"}});
    EXPECT_EQ(text("cust_type"), status);
    EXPECT_TRUE(visible("messagedlg_"));
    EXPECT_FALSE(visible("park_position"));
    send("IWButton2", "click");
    ASSERT_EQ(open_stays("KEN2222"), 1);

    send("kataxvrhsh", "click", {{"pinakida", "KEN2222"}});
    EXPECT_EQ(text("cust_type"), status);
    EXPECT_TRUE(visible("messagedlg_"));
    EXPECT_FALSE(visible("proionta"));
    EXPECT_FALSE(visible("paramonh"));
    EXPECT_TRUE(visible("akyrwtikob"));
    send("IWButton2", "click");

    const db::Row h = other().query(R"(select * from "pvlhseis" where "Parastatiko" = 97)").rows.at(0);
    EXPECT_EQ(h.toDouble("synolo_"), 0);
    EXPECT_EQ(h.toText("Sxolio"), QStringLiteral("Είσοδος στάθμευσης"));
    const db::Row line =
        other().query(R"(select * from "grammes" where "Aapar" = ?)", {h.toInt("Aa")}).rows.at(0);
    EXPECT_EQ(line.toInt("Eidos"), 1);
    EXPECT_EQ(line.toText("monada_"), QStringLiteral("Ώρες"));
    EXPECT_EQ(line.toDouble("Timh"), 0);
    EXPECT_EQ(line.toDouble("Posothta"), 1);
    EXPECT_EQ(open_stays("KEN2222"), 0);
}

INSTANTIATE_TEST_SUITE_P(BusinessTest, Subscribers,
                         ::testing::Values(SubscriberCase{"valid", 30}, SubscriberCase{"expired", -1}),
                         business_test::case_name<SubscriberCase>);

// A subscriber is not offered the document type: an invoice chosen earlier for another car
// does not carry over to the subscriber's sale.
TEST_F(BusinessTest, ALeavingSubscriberUnderTwoOutboundTypesGetsTheFirstType) {
    const QDateTime now = QDateTime::currentDateTime();
    park_ini("outbound=95,96\nproductcode=PARK-IN");
    add_subscription("KEN2222", now.addDays(-60), now.addDays(30));
    start();
    enter("ABE1234");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("select_document", "change", {}, 0, "96");
    send("listaproiontvn", "click", {}, 0, "10");
    send("IWButton2", "click");
    ASSERT_EQ(documents(96), 1);

    enter("KEN2222");
    send("kataxvrhsh", "click", {{"pinakida", "KEN2222"}});
    ASSERT_TRUE(form->from_subscription);
    EXPECT_FALSE(visible("select_document"));
    send("IWButton2", "click");
    EXPECT_EQ(open_stays("KEN2222"), 0);
    EXPECT_EQ(
        count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 95 and "Pinakida" = 'KEN2222')"),
        1);
    EXPECT_EQ(documents(96), 1);
}

// With several payment methods the entry offers no choice, so it names none; the sale records the
// method chosen in the selector.
TEST_F(BusinessTest, PaymentIsTheChosenMethodOrNoneWhenNotOffered) {
    other().execute(R"(insert into "diakanonismos" ("Aa", "Perigrafh", "order") values (1, 'Μετρητά', 1))");
    other().execute(R"(insert into "diakanonismos" ("Aa", "Perigrafh", "order") values (4, 'Κάρτα', 2))");
    park_ini("payment=1,4");
    start();
    enter("ABE1234");
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Plhrvmh" is null)"),
              1);

    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_TRUE(visible("select_payment"));
    EXPECT_EQ(form->control("select_payment").selectedKey(), "1");
    send("select_payment", "change", {}, 0, "4");
    send("listaproiontvn", "click", {}, 0, "10");
    send("IWButton2", "click");
    EXPECT_EQ(count(R"(select "Plhrvmh" as n from "pvlhseis" where "Parastatiko" = 95)"), 4);
}

// The list shows a price with the decimals the settings give, rounded as the receipt prints the
// sale's total: 2.50 at 13% is 2.825 and shows 2.83, though the price computes to a hair below it.
struct ShownPriceCase {
    const char* name;
    const char* settings;
    const char* shown;
};
using ShownPrice = business_test::BusinessCases<ShownPriceCase>;

TEST_P(ShownPrice, AServicePriceShowsAsTheReceiptPrintsItsTotal) {
    const ShownPriceCase& c = GetParam();
    QFile settings(root + "settings.ini");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray("[General]\n") + c.settings + "\n");
    settings.close();
    other().execute(
        R"(insert into "apouhkh" ("Aa", "Perigrafh", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") )"
        R"(values (14, 'Πλύσιμο μικρό', 2.5, 13, 2, 'PARK-WASH2', 67))");
    start();
    enter("ABE1234");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    QString shown;
    for (const web::GridRow& row : form->control("listaproiontvn").rows())
        if (row.link == "14") shown = row.cells.at(1);
    EXPECT_EQ(QString(shown).replace(regional_settings().decimalSeparator, '.'), c.shown);

    send("listaproiontvn", "click", {}, 0, "14");
    send("IWButton2", "click");
    const double total = other()
                             .query(R"(select "synolo_" from "pvlhseis" where "Parastatiko" = 95)")
                             .rows.at(0)
                             .toDouble("synolo_");
    EXPECT_NEAR(total, 2.825, 1e-9);
    if (!*c.settings) {
        EXPECT_EQ(shown, format_number(0, 2, false, total));  // the receipt's #TOT
    }
}

INSTANTIATE_TEST_SUITE_P(BusinessTest, ShownPrice,
                         ::testing::Values(ShownPriceCase{"default decimals", "", "2.83"},
                                           ShownPriceCase{"none", "Dekadika_m=0", "3"},
                                           ShownPriceCase{"three", "Dekadika_m=3", "2.825"},
                                           // at most fifteen
                                           ShownPriceCase{"twenty", "Dekadika_m=20", "2.825000000000000"}),
                         business_test::case_name<ShownPriceCase>);

// The list prices every service; the analysis kept for the log and the receipt is the one of the
// service chosen, not of the row priced first or last.
TEST_F(BusinessTest, TheChosenServicesAnalysisIsLoggedAndKept) {
    start();
    enter("ABE1234");
    backdate_open_stay("ABE1234", 90);
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    ASSERT_EQ(form->control("listaproiontvn").rows().front().link, "13");  // charges nothing now
    send("listaproiontvn", "click", {}, 0, "11");
    const QString analysis = text("price_analysis");
    EXPECT_TRUE(analysis.endsWith(QStringLiteral(" Διάρκεια: 91' (00:01:31)"))) << analysis.toStdString();
    EXPECT_TRUE(form->logdisk->Lines().join('\n').contains(analysis));
}

// Entry, sale and cancellation each print the receipt or ticket, then the book line of the
// document just written with the reference the caller passes.
TEST_F(BusinessTest, EachDocumentGoesToTheBookWithItsReference) {
    book_to_file("IN|#REL|#PLA|#ORD|#NUM|#DES|#DUR|#TOT\r\n", "OUT|#REL|#PLA|#ORD|#NUM|#DES|#DUR|#TOT\r\n");
    park_ini(
        "productcode=PARK-IN\nticketform=ticket.txt\nreceiptform=receipt.txt\nbookformin=bookin.txt\n"
        "bookformout=bookout.txt\nlptdos=0\nlptreverse=0");
    start();
    enter("ABE1234");
    choose("ABE1234", 10);
    send("IWButton2", "click");
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("akyrwtikob", "click");
    const QString printed = book_text().replace(regional_settings().decimalSeparator, '.');
    EXPECT_EQ(printed, QStringLiteral("IN||ABE1234|ΕΙΣ|7|Είσοδος στάθμευσης|0|0.00\r\n"
                                      "OUT|Αεσ ΕΙΣ#7|ABE1234|ΑΛΠ|3|Πλύσιμο|1|12.40\r\n"
                                      "OUT|Αλπ ΑΛΠ#3|ABE1234|ΑΚΥ|1|Πλύσιμο|1|12.40\r\n"));
    QStringList prints;
    for (const QString& line : form->logdisk->Lines())
        if (line.contains("Print: ")) prints << line.mid(line.indexOf("Print: "));
    // No printer is set: each receipt stops after its log line, which the log keeps trimmed.
    EXPECT_EQ(prints, QStringList({"Print: ticket.txt -", "Print: receipt.txt -", "Print: receipt.txt -"}));
}

TEST_F(BusinessTest, ATakenPositionWritesNothingAndEmptiesTheField) {
    start();
    enter("ABE1234", "a12");
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Sxetika" = 'A12')"), 1);

    send("kataxvrhsh", "click", {{"pinakida", "KEN2222"}});
    send("IWButton2", "click", {{"park_position", "A12"}});
    EXPECT_EQ(documents(94), 1);
    EXPECT_EQ(counter(94), 8);
    EXPECT_EQ(text("park_position"), "");
    EXPECT_TRUE(visible("messagedlg_"));

    send("IWButton2", "click", {{"park_position", "A13"}});
    EXPECT_EQ(open_stays("KEN2222"), 1);
}

// A quote in a plate is data: it is stored, found again and matched to its owner as typed.
TEST_F(BusinessTest, APlateWithAQuoteComesLeavesAndFindsItsOwner) {
    park_ini("euplates=0\ncustomer_plate=1\nsimilar_plate=1");
    other().execute(R"(insert into "oxhmata" ("Aa", "Pinakida", "Idiokthths") values (1, 'AB''12', 42))");
    start();
    enter("AB'12");
    ASSERT_EQ(open_stays("AB'12"), 1);
    EXPECT_EQ(count(R"(select "Kvdikospelath" as n from "pvlhseis" where "Pinakida" = 'AB''12')"), 42);
    choose("AB'12", 10);
    send("IWButton2", "click");
    EXPECT_EQ(open_stays("AB'12"), 0);
    EXPECT_EQ(
        count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 95 and "Pinakida" = 'AB''12' )"
              R"(and "Kvdikospelath" = 42)"),
        1);
    EXPECT_EQ(documents(94), 1);
}

// A sale that kept the car parked is cancelled without touching the stay. The panel offers
// "Ακύρωση" only for plates that are not in, so the handler is called as the panel would.
TEST_F(BusinessTest, CancellingASaleThatKeptTheCarParkedLeavesTheStayAlone) {
    start();
    enter("ABE1234");
    choose("ABE1234", 10);
    send("paramonh", "click");
    ASSERT_EQ(documents(95), 1);

    // The check opens a panel for the plate, as every "Ακύρωση" follows one.
    form->kataxvrhsh_script("ABE1234");
    form->akyrwtikobClick(web::Event{});
    const db::Row cancel = other().query(R"(select * from "pvlhseis" where "Parastatiko" = 91)").rows.at(0);
    EXPECT_EQ(cancel.toText("Sxetika"), QStringLiteral("Αλπ ΑΛΠ#3"));
    EXPECT_NEAR(cancel.toDouble("synolofpa_"), 10, 1e-9);
    EXPECT_NEAR(cancel.toDouble("synolo_"), 12.4, 1e-9);
    EXPECT_EQ(cancel.toInt("Ariumospar"), 1);
    EXPECT_TRUE(cancel.isNull("Plhrvmh"));
    EXPECT_TRUE(cancel.isNull("Sxolio"));
    EXPECT_EQ(counter(91), 2);
    EXPECT_EQ(count(R"(select "Sxetiko" as n from "pvlhseis" where "Parastatiko" = 95)"), cancel.toInt("Aa"));
    EXPECT_EQ(open_stays("ABE1234"), 1);
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Sxetiko" is null)"),
              1);
    EXPECT_EQ(
        count(R"(select count(*) as n from "grammes" g join "pvlhseis" p on p."Aa" = g."Aapar" )"
              R"(where p."Parastatiko" = 91 and g."Eidos" = 10 and g."Timh" = 10 and g."Posothta" = 1)"),
        1);
}

// With the cancellation type missing nothing is written, and "Ναι" on the still open panel
// registers the plate as arriving: it does not take the found sale for a stay.
TEST_F(BusinessTest, AFailedCancellationLeavesNoSaleForYesToTake) {
    park_ini("canceled=77");
    start();
    enter("ABE1234");
    choose("ABE1234", 10);
    send("IWButton2", "click");
    ASSERT_EQ(open_stays("ABE1234"), 0);

    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    send("akyrwtikob", "click");
    EXPECT_TRUE(visible("messagedlg_"));
    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Sxetiko" is null and "Parastatiko" = 95)"),
              1);
    send("IWButton2", "click", {{"park_position", ""}});
    EXPECT_EQ(documents(95), 1);
    EXPECT_EQ(documents(94), 2);
    EXPECT_EQ(open_stays("ABE1234"), 1);
}

// Two sessions confirm the check-out of the same stay at the same moment: one sale, and both
// pages back at rest without the car in their lists.
TEST_F(BusinessTest, TwoSessionsConfirmingOneStayWriteOneSale) {
    start();
    park::Tmainpark second(program_file);
    second.takePending();
    enter("ABE1234");
    choose("ABE1234", 10);
    session_test::send_to(second, "kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    session_test::send_to(second, "listaproiontvn", "click", {}, 0, "11");
    ASSERT_TRUE(second.control("messagedlg_").visible());

    std::latch ready(2);
    std::string errors[2];
    const auto confirm = [&](park::Tmainpark& f, std::string& error) {
        ready.arrive_and_wait();
        try {
            session_test::send_to(f, "IWButton2", "click");
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    std::thread a(confirm, std::ref(*form), std::ref(errors[0]));
    std::thread b(confirm, std::ref(second), std::ref(errors[1]));
    a.join();
    b.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");

    EXPECT_EQ(count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 95)"), 1);
    EXPECT_EQ(count(R"(select count(*) as n from "grammes")"), 2);  // the entry line and one sale line
    EXPECT_EQ(count(R"(select count(*) as n from "kinhseis")"), 1);
    EXPECT_EQ(counter(95), 4);
    EXPECT_EQ(open_stays("ABE1234"), 0);
    for (park::Tmainpark* f : {form.get(), &second}) {
        EXPECT_FALSE(f->control("messagedlg_").visible());
        EXPECT_FALSE(listed(*f, "ABE1234"));
    }
}

}  // namespace
