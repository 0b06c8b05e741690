// The tariff preview prices a stay as the check-out at that moment does: the same price, the
// same analysis lines (their durations with days in words), for each kind of service; and a
// refused preview leaves nothing of the one before it on the page.

#include "office/day_text.h"
#include "office_fixture.h"

#include <QRegularExpression>

namespace office_test {
namespace {

struct PreviewCase {
    const char* name;
    int service;
    int minutes_ago;
    bool uncovered = false;           // no tariff line covers the stay: its 0 is marked
    const char* last_line_ends = "";  // the analysis's last line, in words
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
        // Charged periods longer than a day.
        other().execute(
            R"(insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", )"
            R"("Kvdikos", "Omada") values (15, 'Τριημέρου', '4320|20|||', 0, 24, 1, 'PARK-3DAYS', 67))");
    }
};

TEST_P(PreviewTest, EqualsTheCheckOutAtTheSameMoment) {
    const PreviewCase& c = GetParam();
    early_in_the_minute();
    start();
    enter("ABE1234");
    backdate_open_stay("ABE1234", c.minutes_ago);
    choose("ABE1234", c.service);
    const QString analysis = form->price_analysis;
    QString listed;
    for (const web::GridRow& row : form->control("listaproiontvn").rows())
        if (row.link == QString::number(c.service)) listed = row.cells.at(1);
    send("IWButton2", "click");
    const db::Row sale =
        other()
            .query(
                R"(select s."Hmeromhnia" as "exit", s."synolo_", e."Hmeromhnia" as "entry" from "pvlhseis" s )"
                R"(join "pvlhseis" e on e."Sxetiko" = s."Aa" where s."Parastatiko" in (95, 97))")
            .rows.at(0);

    open_office();
    office_send("b_preview", "click");
    office_send(
        "b_price", "click",
        {{"service", QString::number(c.service)},
         {"entry_time", format_date_time(sale.toTimestamp("entry"), QStringLiteral("dd/mm/yyyy hh:nn"))},
         {"exit_time", format_date_time(sale.toTimestamp("exit"), QStringLiteral("dd/mm/yyyy hh:nn:ss"))}});
    const QString price = office->control("preview_price").text();
    EXPECT_EQ(price.section(": ", -1), listed);
    // Marked when the check-out charged no period of a time-priced service (the daytime case's
    // depends on the time of day the test runs); the uncovered cases always are.
    const bool marked = price.endsWith(QStringLiteral(" (εκτός τιμοκαταλόγου)"));
    EXPECT_EQ(marked, c.service != 10 && analysis.isEmpty()) << price.toStdString();
    if (c.uncovered) {
        EXPECT_TRUE(marked) << price.toStdString();
    }
    EXPECT_TRUE(office->control("preview_line").text().endsWith(shown(sale.toDouble("synolo_"))))
        << office->control("preview_line").text().toStdString() << " / " << sale.toDouble("synolo_");
    // The kiosk's analysis, each line's duration written with its days in words.
    QStringList in_words;
    for (const QString& line : analysis.split('\n', Qt::SkipEmptyParts))
        in_words << office::analysis_in_words(line);
    const QStringList lines = office_cells("preview_analysis", 0);
    EXPECT_EQ(lines, in_words);
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("[0-9]{2}:[0-9]{2}:[0-9]{2}\\)$"))).isEmpty())
        << lines.join('\n').toStdString();
    if (*c.last_line_ends) {
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().endsWith(QString::fromUtf8(c.last_line_ends))) << lines.last().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Services, PreviewTest,
    ::testing::Values(PreviewCase{"hourly_first_tier", 11, 45, false, "46' (00:46)"},
                      PreviewCase{"hourly_second_tier", 11, 100},
                      PreviewCase{"hourly_past_every_tier", 11, 200, true},
                      PreviewCase{"fixed_price", 10, 30}, PreviewCase{"stop_in_its_minute", 12, 0},
                      PreviewCase{"stop_after_it", 12, 90, true}, PreviewCase{"per_minute_tariff", 13, 30},
                      PreviewCase{"daytime_rule_over_two_days", 14, 1500},
                      PreviewCase{"a_day_and_13_hours", 15, 37 * 60, false, "2221' (1 ημ. 13:01)"},
                      PreviewCase{"past_three_days", 15, 3 * 1440, true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(OfficeTest, APreviewOfTimesThatDoNotReadOrOfOverAYearIsRefusedWithAMessage) {
    open_office();
    office_send("b_preview", "click");
    const QChar separator = regional_settings().dateSeparator;
    const auto preview = [&](const char* entry, const char* exit) {
        return office_send("b_price", "click",
                           {{"service", "11"},
                            {"entry_time", QString::fromUtf8(entry).replace('/', separator)},
                            {"exit_time", QString::fromUtf8(exit).replace('/', separator)}});
    };
    const struct {
        const char* entry;
        const char* exit;
    } cases[] = {{"yesterday", "01/01/2025 10:00"},
                 {"01/01/2025 10:00", ""},
                 {"02/01/2025 10:00", "01/01/2025 10:00"},
                 {"01/01/0001 00:00", "31/12/9999 23:59"},  // no preview holds the server for minutes
                 {"01/01/2025 10:00", "01/01/2026 10:01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // A preview that was answered, then one that is refused: nothing of the first stays to be
        // read as the answer to the second.
        ASSERT_TRUE(preview("01/01/2025 10:00", "01/01/2025 11:30").pending.alerts.isEmpty());
        ASSERT_FALSE(office->control("preview_price").text().isEmpty());
        ASSERT_FALSE(office->control("preview_analysis").rows().empty());
        const auto reply = preview(c.entry, c.exit);
        EXPECT_EQ(reply.pending.alerts.size(), 1);
        EXPECT_EQ(office->control("preview_price").text(), QString());
        EXPECT_EQ(office->control("preview_line").text(), QString());
        EXPECT_TRUE(office->control("preview_analysis").rows().empty());
    }
    // A year to the minute is priced.
    const auto year = preview("01/01/2025 10:00", "01/01/2026 10:00");
    EXPECT_TRUE(year.pending.alerts.isEmpty()) << year.pending.alerts.join(' ').toStdString();
    EXPECT_FALSE(office->control("preview_price").text().isEmpty());
}

// The tariff check's findings are cleared by a refused preview as a preview's result is.
TEST_F(OfficeTest, ARefusedPreviewClearsTheTariffChecksFindingsToo) {
    open_office();
    office_send("b_preview", "click");
    office_send("b_check", "click");
    ASSERT_FALSE(office->control("preview_analysis").rows().empty());
    const auto reply = office_send("b_price", "click", {{"service", "11"}, {"entry_time", "yesterday"}});
    EXPECT_EQ(reply.pending.alerts.size(), 1);
    EXPECT_EQ(office->control("preview_price").text(), QString());
    EXPECT_TRUE(office->control("preview_analysis").rows().empty());
}

}  // namespace
}  // namespace office_test
