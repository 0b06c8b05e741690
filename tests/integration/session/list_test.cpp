// The parked list, the clock and the timer that keeps them current.

#include "common/kelvotools.h"
#include "park/statements.h"
#include "session_fixture.h"

#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace session_test {
namespace {

using ListTest = SessionTest;

// Entry time as the list shows it, built from the regional separators.
QString list_time(const QDateTime& t) {
    const RegionalSettings r = regional_settings();
    return t.toString(QStringLiteral("dd'%1'MM'%1'yyyy HH'%2'mm").arg(r.dateSeparator).arg(r.timeSeparator));
}

TEST_F(ListTest, TheFirstTickFillsTheListWithOpenStaysOldestFirstAndChoosesTheNewest) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime older = now.addDays(-1), newer = now.addSecs(-300);
    add_stay("KEN2222", newer, "B7");
    add_stay("ABE1234", older);
    add_stay("EXO1111", now, "C1", 95);  // an exit document is no stay
    const int closed = add_stay("TAK3333", older.addSecs(60));
    other().execute(R"(update "pvlhseis" set "Sxetiko" = 1 where "Aa" = ?)", {int64_t{closed}});
    start();
    EXPECT_TRUE(form->control("listapin").items().isEmpty());
    EXPECT_EQ(text("wra"), "-");
    tick();
    const auto& list = form->control("listapin");
    // A stay without a position ends with the separator.
    EXPECT_EQ(list.items(), (QStringList{list_time(older) + "|ABE1234|", list_time(newer) + "|KEN2222|B7"}));
    EXPECT_EQ(list.selected(), 1);
    // Choosing the newest does not take it into the plate field.
    EXPECT_EQ(text("pinakida"), "");
    EXPECT_EQ(form->pinakidadate, "");
}

TEST_F(ListTest, TheClockShowsDateAndTimeWithSecondsAtEveryTick) {
    start();
    const QDateTime before = QDateTime::currentDateTime();
    tick();
    const QDateTime after = QDateTime::currentDateTime();
    const RegionalSettings r = regional_settings();
    const QString format =
        QStringLiteral("dd'%1'MM'%1'yyyy HH'%2'mm'%2'ss").arg(r.dateSeparator).arg(r.timeSeparator);
    const QDateTime shown = QDateTime::fromString(text("wra"), format);
    ASSERT_TRUE(shown.isValid()) << text("wra").toStdString();
    EXPECT_GE(shown, before.addMSecs(-before.time().msec()));
    EXPECT_LE(shown, after);
}

TEST_F(ListTest, ADocumentOfAnotherConnectionShowsAtTheNextTickAndOnlyChangesReload) {
    start();
    tick();
    EXPECT_TRUE(form->control("listapin").items().isEmpty());
    add_stay("ZHN4321", QDateTime::currentDateTime(), "A1");
    tick();
    ASSERT_EQ(form->control("listapin").items().size(), 1);
    // Between documents the list is left alone: a choice made in it stays.
    tick();
    tick();
    form->control("listapin").setSelected(-1);
    tick();
    EXPECT_EQ(form->control("listapin").selected(), -1);
}

// Another program draws the number of an entry document for HEB5050 and writes it, but commits
// only when told: the window in which a tick can see the generator ahead of the document.
class LateDocument {
  public:
    explicit LateDocument(const QString& database) : writer_([this, database] { write(database); }) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return drawn_; });
    }
    ~LateDocument() { commit(); }
    void commit() {
        if (!writer_.joinable()) return;
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
        writer_.join();
    }

  private:
    void write(const QString& database) {
        db::ConnectParams params;
        params.file = database;
        auto connection = db::Connection::open(params);
        connection->unitOfWork([&](db::Executor& tx) {
            const auto aa = tx.query(R"(select gen_id("gen_pvlhseis_id", 1) as "n" from rdb$database)")
                                .rows.at(0)
                                .toInt("n");
            tx.execute(R"(insert into "pvlhseis" ("Aa", "Hmeromhnia", "Parastatiko", "Pinakida")
                          values (?, current_timestamp, 94, 'HEB5050'))",
                       {int64_t{aa}});
            std::unique_lock lock(m_);
            drawn_ = true;
            cv_.notify_all();
            cv_.wait(lock, [&] { return released_; });
        });
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool drawn_ = false, released_ = false;
    std::thread writer_;  // last: starts once the members it uses exist
};

TEST_F(ListTest, ADocumentCommittedAfterTheTickSawItsNumberShowsAtTheFollowingTick) {
    start();
    tick();
    LateDocument late(database);
    tick();
    const bool seenBeforeCommit = !form->control("listapin").items().isEmpty();
    late.commit();
    EXPECT_FALSE(seenBeforeCommit);
    tick();
    ASSERT_EQ(form->control("listapin").items().size(), 1);
    EXPECT_TRUE(form->control("listapin").items()[0].endsWith("|HEB5050|"));
}

// The same after this page's own entry: a document numbered before it whose transaction commits
// after the page refilled its list still shows at the next tick.
TEST_F(ListTest, ADocumentCommittedAfterThisPagesOwnEntryShowsAtTheNextTick) {
    other().execute(R"(insert into "eidhpar" ("Aa", "Parastatiko", "Seira", "Ariumos")
                       values (94, 'Απόδειξη εισόδου', 'ΕΙΣ', 1))");
    start();
    tick();
    tick();  // the look-again of the first fill is spent
    LateDocument late(database);
    send("kataxvrhsh", "click", {{"pinakida", "ABE1234"}});
    click("IWButton2");
    const QStringList afterOwnEntry = form->control("listapin").items();
    late.commit();
    ASSERT_EQ(afterOwnEntry.size(), 1);
    EXPECT_TRUE(afterOwnEntry[0].endsWith("|ABE1234|"));
    tick();
    ASSERT_EQ(form->control("listapin").items().size(), 2);
    EXPECT_TRUE(form->control("listapin").items().join(' ').contains("|HEB5050|"));
}

// Pages of one program share a read of the list taken once the generator moved, but each page's
// look once more is a read of its own time: one that began a tick after the read it checks.
TEST_F(ListTest, APageTakesAnotherPagesReadButLooksOnceMoreAtItsOwnTime) {
    add_stay("ABE1234", QDateTime::currentDateTime().addSecs(-600));
    start();
    park::Tmainpark second(program_file);
    auto tick_second = [&] { return send_to(second, "IWTimer1", "timer"); };
    tick();
    tick_second();
    tick();
    tick_second();  // both looks once more are spent
    LateDocument late(database);
    tick();  // the first page reads while the document is not yet committed
    late.commit();
    tick_second();
    EXPECT_EQ(second.list_read_began, form->list_read_began);
    EXPECT_EQ(second.listapin.items().size(), 1);
    tick_second();
    ASSERT_EQ(second.listapin.items().size(), 2);
    EXPECT_TRUE(second.listapin.items()[1].endsWith("|HEB5050|"));
}

TEST_F(ListTest, ALostConnectionIsSilentAndTheListComesBackOnceTheDatabaseAnswers) {
    add_stay("ABE1234", QDateTime::currentDateTime().addSecs(-600));
    start();
    tick();
    ASSERT_EQ(form->control("listapin").items().size(), 1);
    // Another program ends the session's attachment, as a stopped server would, and a document
    // is written meanwhile.
    other().execute(R"(delete from mon$attachments
                       where mon$attachment_id <> current_connection and mon$system_flag = 0)");
    add_stay("KEN2222", QDateTime::currentDateTime());
    form->control("wra").setText("-");
    tick();  // no error reaches the page
    EXPECT_NE(text("wra"), "-");
    EXPECT_EQ(form->prevage, -1);
    EXPECT_EQ(form->control("listapin").items().size(), 1);
    tick();
    EXPECT_EQ(form->control("listapin").items().size(), 2);
}

TEST_F(ListTest, AFailingListQueryIsReportedOnceMoreAndThenWaitsForTheNextDocument) {
    add_stay("ABE1234", QDateTime::currentDateTime());
    start();
    // Statement 3 cannot be made from a code that is not one (park.ini's reading refuses such a
    // value, so it is set after the start); nothing else at the tick uses the code.
    form->b_eiserxomena = QStringLiteral("x94");
    EXPECT_ANY_THROW(tick());
    EXPECT_ANY_THROW(tick());  // the look once more after a change
    EXPECT_NO_THROW(tick());
    EXPECT_NO_THROW(tick());
    EXPECT_NE(text("wra"), "-");
    add_stay("KEN2222", QDateTime::currentDateTime());
    EXPECT_ANY_THROW(tick());
}

TEST_F(ListTest, ChoosingARowShowsItsPlateAndHowLongItHasBeenIn) {
    const QDateTime now = QDateTime::currentDateTime();
    struct Stay {
        const char* plate;
        qint64 secondsAgo;
        // The list keeps whole minutes, so a minute may tick over between writing and choosing.
        QStringList durations;
    };
    const Stay stays[] = {{"ABE1234", 2 * 86400 + 7 * 60, {"02:00:07", "02:00:08"}},
                          {"KEN2222", 20, {"00:00:00", "00:00:01"}},
                          {"MNO5555", 86400 + 3 * 3600 + 5 * 60, {"01:03:05", "01:03:06"}}};
    for (const Stay& s : stays) add_stay(s.plate, now.addSecs(-s.secondsAgo));
    start();
    tick();
    auto& list = form->control("listapin");
    ASSERT_EQ(list.items().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString item = list.items()[i];
        SCOPED_TRACE(item.toStdString());
        send("listapin", "click", {}, 0, list.itemKeys()[i]);
        const Stay* stay = nullptr;
        for (const Stay& s : stays)
            if (item.contains(s.plate)) stay = &s;
        ASSERT_NE(stay, nullptr);
        EXPECT_EQ(text("pinakida"), stay->plate);
        EXPECT_EQ(form->pinakidadate, list_time(now.addSecs(-stay->secondsAgo)));
        EXPECT_TRUE(stay->durations.contains(text("diarkeia"))) << text("diarkeia").toStdString();
    }
    // Without a selection a click only forgets the chosen stay.
    send("listapin", "click", {{"listapin", ""}});
    EXPECT_EQ(form->pinakidadate, "");
    EXPECT_EQ(text("pinakida"), "KEN2222");
}

// The page names a row by its entry document. A refill between the page's drawing and the click
// moves rows: the click still takes the car it showed, and a car that has left takes nothing.
TEST_F(ListTest, AClickTakesTheCarItsRowShowedWhateverTheListBecameMeanwhile) {
    const QDateTime now = QDateTime::currentDateTime();
    const int first = add_stay("ABE1111", now.addSecs(-3600));
    add_stay("BEZ2222", now.addSecs(-1800));
    add_stay("ZHK3333", now.addSecs(-600));
    start();
    tick();
    auto& list = form->control("listapin");
    ASSERT_EQ(list.items().size(), 3);
    const QStringList drawn = list.itemKeys();  // what the page was sent

    // The oldest car leaves in another program and a new one comes; the next tick refills the list.
    other().execute(R"(update "pvlhseis" set "Sxetiko" = 0 where "Aa" = ?)", {int64_t{first}});
    add_stay("KEN4444", now.addSecs(-60));  // every row moves up one
    tick();
    ASSERT_EQ(list.items().size(), 3);

    struct Click {
        int row;            // as the page drew it
        const char* plate;  // what the plate field must then hold
    } clicks[] = {{1, "BEZ2222"}, {2, "ZHK3333"}};
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.plate);
        send("listapin", "click", {{"listapin", drawn[c.row]}}, 0, drawn[c.row]);
        EXPECT_EQ(text("pinakida"), c.plate);
        EXPECT_EQ(field_of(list.items()[list.selected()], 2, '|'), c.plate);
    }

    // The car of the first row has gone: the click changes neither the field nor the chosen stay,
    // and the page is sent the list's own selection back.
    const QString chosen = form->pinakidadate;
    told();
    send("listapin", "click", {{"listapin", drawn[0]}}, 0, drawn[0]);
    EXPECT_EQ(text("pinakida"), "ZHK3333");
    EXPECT_EQ(form->pinakidadate, chosen);
    EXPECT_EQ(field_of(list.items()[list.selected()], 2, '|'), "ZHK3333");
    EXPECT_TRUE(told().changes["listapin"].count(web::Property::Selected));
}

// The program listens for changed documents: ticks that find nothing new ask the database nothing,
// and while nobody listens every tick asks as it always did. Waits poll with generous bounds.
class ListenedListTest : public SessionTest {
  protected:
    using State = db::EventWatch::State;

    // True once done() holds, ticking the page a pause apart; false when it did not within a
    // bound far above any expected wait.
    bool ticking_until(const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }
    State listener() { return form->document_changes ? form->document_changes->state() : State::Starting; }
    // Counts the generator reads and all statements of the page's next ticks.
    void count_asks() {
        form->edatabase->setMonitor([this](const QString& sql, const db::Params&) {
            ++asked;
            if (sql == park::statements::generator_current().sql) ++generator_reads;
        });
    }
    int asked = 0;
    int generator_reads = 0;
};

TEST_F(ListenedListTest, AnIdleTickAsksTheDatabaseNothingAndADocumentStillShowsAtTheNextTick) {
    add_stay("ABE1234", QDateTime::currentDateTime().addSecs(-600));
    start();
    ASSERT_TRUE(ticking_until([&] { return listener() == State::Listening; }));
    tick();
    tick();  // the read when listening began and its look once more are spent
    ASSERT_EQ(form->control("listapin").items().size(), 1);
    count_asks();
    tick();
    tick();
    tick();
    EXPECT_EQ(asked, 0);
    add_stay("KEN2222", QDateTime::currentDateTime());
    tick();
    EXPECT_EQ(form->control("listapin").items().size(), 2);
    EXPECT_GT(generator_reads, 0);
}

// A tick the server answers on the thread that read it must ask the database nothing: that
// thread is not kept for waits. Every tick here, idle or after another program's document, is
// asked first; a tick said to need nothing may not ask, and the document's ticks must read.
TEST_F(ListenedListTest, ATickIsAnsweredAtOnceOnlyWhenItAsksTheDatabaseNothing) {
    const web::Event timer{QStringLiteral("IWTimer1"), web::EventKind::Timer, 0, QString()};
    start();
    EXPECT_FALSE(form->answersAtOnce(timer));  // nobody listens yet: the tick reads
    ASSERT_TRUE(ticking_until([&] { return listener() == State::Listening; }));
    count_asks();
    int at_once = 0, read = 0;
    auto tick_asked = [&] {
        const bool quick = form->answersAtOnce(timer);
        asked = 0;
        tick();
        EXPECT_FALSE(quick && asked > 0);
        ++(quick ? at_once : read);
    };
    for (int i = 0; i < 4; ++i) tick_asked();
    EXPECT_GE(at_once, 2);
    add_stay("ABE1234", QDateTime::currentDateTime());
    read = 0;
    ASSERT_TRUE(ticking_until([&] {
        tick_asked();
        return form->control("listapin").items().size() == 1;
    }));
    EXPECT_GT(read, 0);
    other().execute(R"(drop trigger "pvlhseis_changed")");
    ASSERT_TRUE(ticking_until([&] { return listener() == State::NotListening; }));
    EXPECT_FALSE(form->answersAtOnce(timer));
}

TEST_F(ListenedListTest, WithoutTheTriggerEveryTickReadsTheGeneratorAsBefore) {
    other().execute(R"(drop trigger "pvlhseis_changed")");
    start();
    ASSERT_TRUE(ticking_until([&] { return listener() != State::Starting; }));
    EXPECT_EQ(listener(), State::NotListening);
    tick();
    tick();
    count_asks();
    tick();
    tick();
    tick();
    EXPECT_EQ(generator_reads, 3);
    add_stay("ABE1234", QDateTime::currentDateTime());
    tick();
    EXPECT_EQ(form->control("listapin").items().size(), 1);
}

// A trigger dropped while the program listens: no notice comes any more, and the ticks go back to
// reading the generator once the listener has found out.
TEST_F(ListenedListTest, WhenTheNoticesStopTheTicksReadTheGeneratorAgain) {
    start();
    ASSERT_TRUE(ticking_until([&] { return listener() == State::Listening; }));
    tick();
    tick();
    count_asks();
    other().execute(R"(drop trigger "pvlhseis_changed")");
    int in_a_row = 0;
    ASSERT_TRUE(ticking_until([&] {
        in_a_row = generator_reads > 0 ? in_a_row + 1 : 0;
        generator_reads = 0;
        return in_a_row >= 3;
    }));
    EXPECT_EQ(listener(), State::NotListening);
    add_stay("ABE1234", QDateTime::currentDateTime());
    tick();
    EXPECT_EQ(form->control("listapin").items().size(), 1);
}

}  // namespace
}  // namespace session_test
