// A document counter row that another program keeps locked: the kiosk's writers give up within
// their bound with a clear error and write nothing, an idle page's tick answers meanwhile, and
// once the row is free documents are written again.

#include "business_fixture.h"
#include "kiosk_pages.h"

#include <future>
#include <thread>

namespace business_test {
namespace {

using namespace std::chrono_literals;
using kiosk_pages::Answer;
using kiosk_pages::Page;

TEST_F(BusinessTest, WritersGiveUpOnAHeldCounterRowAndOtherPagesAnswer) {
    park_ini("productcode=PARK-IN");
    other();  // the installation's database is ready before the pages start
    kiosk_pages::Kiosk kiosk(program_file);
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < 4; ++i) pages.push_back(std::make_unique<Page>(kiosk.port()));

    // Another program holds the entry type's counter row in a transaction it keeps open.
    std::promise<void> holding, release;
    std::thread holder([&] {
        db::ConnectParams params;
        params.file = database;
        auto program = db::Connection::open(params);
        program->unitOfWork([&](db::Executor& ex) {
            ex.execute(R"(update "eidhpar" set "Ariumos" = "Ariumos" + 1 where "Aa" = 94)");
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();

    std::vector<std::future<Answer>> confirmed;
    for (int i = 0; i < 3; ++i)
        confirmed.push_back(std::async(
            std::launch::async, [&, i] { return pages[i]->check_in("ABE12" + std::to_string(40 + i)); }));
    std::this_thread::sleep_for(300ms);  // the writers are waiting
    auto idle = std::async(std::launch::async, [&] { return pages[3]->tick(); });
    EXPECT_EQ(kiosk_pages::await(idle, 60s).status, 200);
    for (auto& f : confirmed) {
        // Before, each writer waited 10 s fifty times over, one after another.
        const Answer a = kiosk_pages::await(f, 60s);
        EXPECT_EQ(a.status, 200);
        EXPECT_NE(a.all_alerts().find("The database is busy"), std::string::npos) << a.all_alerts();
    }
    // Still held: nothing was written.
    EXPECT_EQ(documents(94), 0);

    release.set_value();
    holder.join();
    const Answer after = pages[0]->event("IWButton2", "click", {{"park_position", ""}});
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(after.alerts.empty()) << after.all_alerts();
    EXPECT_EQ(documents(94), 1);
    EXPECT_EQ(counter(94), 7 + 1 + 1);  // the other program's advance and this document's
}

}  // namespace
}  // namespace business_test
