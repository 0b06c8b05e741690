// The tariff preview prices a stay as the check-out at that moment does: the same price, the
// same analysis lines, for each kind of service.

#include "office_fixture.h"

namespace office_test {
namespace {

struct PreviewCase {
    const char* name;
    // The article's "Aa" in "apouhkh"; 14 is the rule that SetUp adds.
    int service;
    // How far the entry is moved back before the car is chosen; 0 leaves a stay of less than a
    // minute.
    int minutes_ago;
};

class PreviewTest : public OfficeTest, public ::testing::WithParamInterface<PreviewCase> {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        // A daytime rule with a once price beside the fixture's all-hours tariffs.
        other().execute(
            R"(insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", )"
            R"("Kvdikos", "Omada") values (14, 'Ημέρας', '720|3|08:00|20:00|1234567|1,5', 0, 24, 1, )"
            R"('PARK-DAY', 67))");
    }
};

TEST_P(PreviewTest, EqualsTheCheckOutAtTheSameMoment) {
    const PreviewCase& c = GetParam();
    early_in_the_minute();
    start();
    enter("ABE1234");
    backdate_open_stay("ABE1234", c.minutes_ago);
    choose("ABE1234", c.service);
    // Copied before the check-out click, while the page still shows this car.
    const QString analysis = form->price_analysis;
    QString listed;
    // The row's link holds the service number and its second cell the price, so the price is found
    // whatever the order of the list.
    for (const web::GridRow& row : form->control("listaproiontvn").rows())
        if (row.link == QString::number(c.service)) listed = row.cells.at(1);
    send("IWButton2", "click");
    // The entry document points to its sale through "Sxetiko", so the join yields both stored
    // times. The preview is then given these times, not the clock, and both prices cover the same
    // stay.
    const db::Row sale =
        other()
            .query(
                R"(select s."Hmeromhnia" as "exit", s."synolo_", e."Hmeromhnia" as "entry" from "pvlhseis" s )"
                R"(join "pvlhseis" e on e."Sxetiko" = s."Aa" where s."Parastatiko" in (95, 97))")
            .rows.at(0);

    open_office();
    office_send("b_preview", "click");
    // The entry is typed to the minute and the exit to the second, so the page has to read both
    // forms.
    office_send(
        "b_price", "click",
        {{"service", QString::number(c.service)},
         {"entry_time", format_date_time(sale.toTimestamp("entry"), QStringLiteral("dd/mm/yyyy hh:nn"))},
         {"exit_time", format_date_time(sale.toTimestamp("exit"), QStringLiteral("dd/mm/yyyy hh:nn:ss"))}});
    // The text after the last ": " is the bare price, which leaves the label out of the
    // comparison.
    EXPECT_EQ(office->control("preview_price").text().section(": ", -1), listed);
    EXPECT_TRUE(office->control("preview_line").text().endsWith(shown(sale.toDouble("synolo_"))))
        << office->control("preview_line").text().toStdString() << " / " << sale.toDouble("synolo_");
    // The preview keeps one analysis line per grid row, the kiosk one text with line breaks, so
    // the rows are joined before comparing.
    EXPECT_EQ(office_cells("preview_analysis", 0).join('\n'), analysis);
}

// Service 11 is priced at 45, 100 and 200 minutes to reach its different tiers. The 1500 minutes
// of the last case are 25 hours, so that stay crosses midnight at whatever hour the test runs. The
// names become part of the test names, where GoogleTest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Services, PreviewTest,
    ::testing::Values(PreviewCase{"hourly_first_tier", 11, 45}, PreviewCase{"hourly_second_tier", 11, 100},
                      PreviewCase{"hourly_past_every_tier", 11, 200}, PreviewCase{"fixed_price", 10, 30},
                      PreviewCase{"stop_in_its_minute", 12, 0}, PreviewCase{"stop_after_it", 12, 90},
                      PreviewCase{"per_minute_tariff", 13, 30},
                      PreviewCase{"daytime_rule_over_two_days", 14, 1500}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(OfficeTest, APreviewOfTimesThatDoNotReadIsRefusedWithAMessage) {
    open_office();
    office_send("b_preview", "click");
    // Each pair has one flaw: an entry that is no date, an empty exit, and an exit one day before
    // the entry.
    const struct {
        const char* entry;
        const char* exit;
    } cases[] = {{"yesterday", "01/01/2025 10:00"},
                 {"01/01/2025 10:00", ""},
                 {"02/01/2025 10:00", "01/01/2025 10:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The slashes become the installation's date separator, so the good half of a pair does
        // read and the refusal comes from the intended flaw.
        const auto reply = office_send(
            "b_price", "click",
            {{"service", "11"},
             {"entry_time", QString::fromUtf8(c.entry).replace('/', regional_settings().dateSeparator)},
             {"exit_time", QString::fromUtf8(c.exit).replace('/', regional_settings().dateSeparator)}});
        EXPECT_EQ(reply.pending.alerts.size(), 1);
        EXPECT_TRUE(office->control("preview_analysis").rows().empty());
    }
}

}  // namespace
}  // namespace office_test
