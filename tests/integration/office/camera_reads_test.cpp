// Camera reads kept beside the documents: a read posted as a camera posts it, taken by the gate's
// kiosk page and confirmed there, keeps the document and the plate it was written for; the office
// lists the day's reads, those that led to no document and the exits without an open stay.

#include "office_fixture.h"
#include "park/camera_endpoint.h"
#include "park/plate_rules.h"

#include <QFile>

namespace {

class CameraReadsTest : public office_test::OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        park::CameraGates::shared().clear();
        QFile ini(root + "ornis_park/cameras.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[camera gate1-in]\ndirection=in\ngate=1\nsecret=s3cret\n"
            "[camera gate1-out]\ndirection=out\ngate=1\nsecret=s3cret\n");
        ini.close();
        db::ConnectParams params;
        params.file = database;
        auto keeper = std::make_shared<park::CameraReadKeeper>(
            [params] { return db::Connection::open(params); }, [this](const QString& l) { logged << l; });
        endpoint = std::make_shared<park::CameraEndpoint>(
            park::read_camera_settings(root + "ornis_park/cameras.ini"), root + "camera-pictures",
            park::CameraGates::shared(), nullptr, std::move(keeper));
    }
    void TearDown() override {
        endpoint.reset();
        park::CameraGates::shared().clear();
        OfficeTest::TearDown();
    }

    // The kiosk page of gate 1, as a tablet opened with "?gate=1".
    void start_at_gate() {
        start().setStartQuery("gate=1");
        tick();
    }
    // A read as a recognition service posts it.
    void read(const std::string& camera, const std::string& plate, double score) {
        web::PostRequest r;
        r.target = "/$/camera/" + camera;
        r.headers = {{"authorization", "Token s3cret"}, {"content-type", "application/json"}};
        r.body =
            R"({"data":{"results":[{"plate":")" + plate + R"(","score":)" + std::to_string(score) + "}]}}";
        r.peer = "127.0.0.1";
        const web::PostReply reply = endpoint->handle(r);
        ASSERT_EQ(reply.status, 200) << reply.json;
    }
    db::Result kept() { return other().query(R"(select * from "camera_reads" order by "id")"); }
    static QString plate(const QString& text) { return park::normalise_plate(text, true); }

    std::shared_ptr<park::CameraEndpoint> endpoint;
    QStringList logged;
};

TEST_F(CameraReadsTest, AConfirmedReadKeepsTheDocumentItLedToAndNothingElse) {
    start_at_gate();
    // A camera's NEW and UPDATE of one car: one row, counted twice, with the later reading.
    read("gate1-in", "ikh4521", 0.86);
    read("gate1-in", "ikh4521", 0.94);
    ASSERT_EQ(kept().rows.size(), 1u);
    tick();
    ASSERT_TRUE(visible("messagedlg_")) << "the read is checked as the register image checks";
    send("IWButton2", "click", {{"park_position", ""}});
    ASSERT_EQ(documents(94), 1);

    const db::Result rows = other().query(
        R"(select r."id", r."camera", r."gate", r."direction", r."plate_read", r."confidence", r."reads", )"
        R"(r."plate_confirmed", r."document", p."Aa", p."Pinakida", p."Parastatiko" )"
        R"(from "camera_reads" r left join "pvlhseis" p on p."Aa" = r."document")");
    ASSERT_EQ(rows.rows.size(), 1u);
    const db::Row& row = rows.rows.front();
    EXPECT_EQ(row.toText("camera"), "gate1-in");
    EXPECT_EQ(row.toText("gate"), "1");
    EXPECT_EQ(row.toText("direction"), "in");
    EXPECT_EQ(row.toText("plate_read"), "ikh4521");
    EXPECT_DOUBLE_EQ(row.toDouble("confidence"), 0.94);
    EXPECT_EQ(row.toInt("reads"), 2);
    ASSERT_FALSE(row.isNull("Aa")) << "the row names the document written";
    EXPECT_EQ(row.toInt("Parastatiko"), 94);
    EXPECT_EQ(row.toText("plate_confirmed"), row.toText("Pinakida"));

    // The next car is typed: its document is not the read's, and the read keeps its own.
    enter("ABE1234");
    ASSERT_EQ(documents(94), 2);
    const db::Result after = kept();
    ASSERT_EQ(after.rows.size(), 1u);
    EXPECT_EQ(after.rows.front().toInt("document"), row.toInt("Aa"));
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(CameraReadsTest, ADeclinedReadLeadsToNoDocumentAndTheNextTypedCarIsNotTiedToIt) {
    start_at_gate();
    read("gate1-in", "ZXA1234", 0.93);
    tick();
    ASSERT_TRUE(visible("messagedlg_"));
    click("IWButton1");  // "Όχι"
    enter("ABE1234");
    ASSERT_EQ(documents(94), 1);
    const db::Result rows = kept();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_TRUE(rows.rows.front().isNull("document"));
    EXPECT_TRUE(rows.rows.front().isNull("plate_confirmed"));
}

TEST_F(CameraReadsTest, TheOfficeShowsReadsWithoutDocumentCorrectionsAndExitsWithoutAnOpenStay) {
    start_at_gate();
    // A misread the page flags; the attendant types the plate and confirms it.
    read("gate1-in", "IKH4S21", 0.91);
    tick();
    ASSERT_FALSE(visible("messagedlg_")) << "a plate that breaks the rules is not checked";
    enter("IKH4521");
    // A car the attendant declines.
    read("gate1-in", "ZXA1234", 0.93);
    tick();
    click("IWButton1");
    // Two exits: one of a car that is in, one of a plate with no stay at all.
    read("gate1-out", "NKT9999", 0.88);
    read("gate1-out", "IKH4521", 0.97);
    ASSERT_EQ(kept().rows.size(), 4u);

    open_office();
    office_send("b_stays", "click");
    office_send("b_camera_reads", "click");
    ASSERT_TRUE(office->control("camera_reads_view").visible());
    EXPECT_FALSE(office->control("stays_view").visible());
    EXPECT_EQ(office_cells("camera_reads", 2), (QStringList{"IKH4S21", "ZXA1234", "NKT9999", "IKH4521"}));
    EXPECT_EQ(office_cells("camera_reads", 3), (QStringList{"91%", "93%", "88%", "97%"}));
    const QString entered = other()
                                .query(R"(select "Pinakida" from "pvlhseis" where "Parastatiko" = 94)")
                                .rows.at(0)
                                .toText("Pinakida");
    EXPECT_EQ(office_cells("camera_reads", 4), (QStringList{entered, "", "", ""}));
    EXPECT_EQ(office_cells("camera_reads", 5),
              (QStringList{"Απόδειξη εισόδου στάθμευσης ΕΙΣ#7", "", "", ""}));
    EXPECT_EQ(office_cells("camera_reads", 6),
              (QStringList{"διορθώθηκε", "χωρίς παραστατικό",
                           "χωρίς παραστατικό, έξοδος χωρίς ανοιχτή παραμονή", "χωρίς παραστατικό"}));
    EXPECT_EQ(office_cells("camera_exits", 1), QStringList{"gate1-out"});
    EXPECT_EQ(office_cells("camera_exits", 2), QStringList{plate("NKT9999")});
    EXPECT_TRUE(office->control("reads_summary")
                    .text()
                    .contains("4 αναγνώσεις, 3 χωρίς παραστατικό, "
                              "1 διορθωμένες, 1 έξοδοι"))
        << office->control("reads_summary").text().toStdString();

    // Another view hides it again.
    office_send("b_takings", "click");
    EXPECT_FALSE(office->control("camera_reads_view").visible());
}

// Without cameras the office page is as it was: no button, no view.
TEST_F(CameraReadsTest, AnInstallationWithoutCamerasHasNoReadsView) {
    QFile::remove(root + "ornis_park/cameras.ini");
    open_office();
    EXPECT_EQ(office->find("b_camera_reads"), nullptr);
    EXPECT_EQ(office->find("camera_reads_view"), nullptr);
}

}  // namespace
