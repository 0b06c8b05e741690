// Backups of a busy car park's year: how long one takes (with its proof), and the p50/p99 of the
// kiosk's one-second tick and of a check-in on logged-in pages, first without a backup and then
// with backups running back to back. Pages are kiosk forms driven in this process through the
// server's own event handling, each on a thread of its own as the server's workers would.
//
// Usage: backup_bench [--days 365] [--stays 300] [--pages 50] [--seconds 30]

#include "park/Unit2.h"

#include "park/backup_keeper.h"
#include "platform/db/index_statistics.h"
#include "platform/web/event_pipeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Looks at each argument that has another after it and takes the first match, so a name given last
// with no value falls back. Text that is not a number comes back as 0 from atoi, not as the
// fallback.
int option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return std::atoi(argv[i + 1]);
    return fallback;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's figures keep their order. The index is p times the count,
// cut to a whole number and held to the last element: of 10 values p50 is v[5] and p99 is v[9]
// (9.9 cut). An empty set gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

// A year of stays: an entry and a sale with their lines and stay record per car, all closed.
void fill_year(db::Connection& c, int days, int stays) {
    // The defaults give 365 * 300 = 109500 stays. In the block %1 is this total, %2 the days to go
    // back and %3 the stays per day, so with 300 a day the entries lie 86400 / 300 = 288 seconds
    // apart.
    const int total = days * stays;
    c.execute(QStringLiteral(R"(
execute block as
  declare i integer = 0; declare e integer; declare x integer; declare l integer;
  declare t timestamp;
begin
  while (i < %1) do begin
    t = dateadd(-%2 day to cast('now' as timestamp));
    t = dateadd(i * 86400 / %3 second to t);
    e = gen_id("gen_pvlhseis_id", 1); x = gen_id("gen_pvlhseis_id", 1);
    insert into "pvlhseis" ("Aa", "Parastatiko", "Hmeromhnia", "Kvdikospelath", "Seira", "Ariumospar",
      "Pinakida", "Sxetiko", "synolo_") values (:e, 94, :t, 1, 'ΕΙΣ', 1000 + :i, 'YE' || lpad(:i, 5, '0'), :x, 0);
    l = gen_id("gen_grammes_id", 1);
    insert into "grammes" ("Aa", "Aapar", "Eidos", "Timh", "Posothta") values (:l, :e, 1, 0, 0);
    insert into "pvlhseis" ("Aa", "Parastatiko", "Hmeromhnia", "Kvdikospelath", "Seira", "Ariumospar",
      "Pinakida", "Sxetika", "synolo_") values (:x, 95, dateadd(2 hour to :t), 1, 'ΑΛΠ', 1000 + :i,
      'YE' || lpad(:i, 5, '0'), 'ΑΕΣ ΕΙΣ#' || (1000 + :i), 6.2);
    l = gen_id("gen_grammes_id", 1);
    insert into "grammes" ("Aa", "Aapar", "Eidos", "Timh", "Posothta") values (:l, :x, 10, 2.5, 2);
    insert into "kinhseis" ("Grammh", "aapar", "Enarjh", "Lhjh") values (:l, :x, :t, dateadd(2 hour to :t));
    i = i + 1;
  end
end)")
                  .arg(total)
                  .arg(days)
                  .arg(stays));
    // The block numbers both series from 1000 to 1000 + total - 1, so the rows of types 94 and 95
    // move on to the first number it left free, 110500 with the defaults.
    c.execute(
        QStringLiteral(R"(update "eidhpar" set "Ariumos" = 1000 + %1 where "Aa" in (94, 95))").arg(total));
}

// Runs the handler on the calling thread and returns once it is done, so the time around a call
// has no HTTP in it.
web::EventReply send(web::Form& page, const QString& control, web::EventKind kind,
                     std::map<QString, QString> fields = {}) {
    return web::handleEvent(page,
                            web::EventRequest{web::Event{control, kind, 0, QString()}, std::move(fields)});
}

struct Figures {
    std::vector<double> ticks, checkins;
    int errors = 0;
};

// Every page ticks once a second and checks a car in every ten seconds (pages staggered).
Figures run_pages(std::vector<std::unique_ptr<park::Tmainpark>>& pages, int seconds, int round) {
    Figures all;
    std::mutex mutex;
    std::vector<std::thread> threads;
    // Thread p drives page p and no other, so the forms need no lock here. p is captured by value
    // because the loop goes on changing it while the threads run.
    for (std::size_t p = 0; p < pages.size(); ++p)
        threads.emplace_back([&, p] {
            Figures mine;
            const auto start = Clock::now();
            for (int s = 0; s < seconds; ++s) {
                // Due times are counted from the start, not from the last tick, so a slow tick
                // does not push back the later ones; a thread that is behind does not sleep. Page
                // 1 ticks 997 ms into each second, page 2 at 994 ms.
                std::this_thread::sleep_until(start +
                                              std::chrono::milliseconds(1000 * s + int(p * 997 % 1000)));
                auto began = Clock::now();
                if (send(*pages[p], "IWTimer1", web::EventKind::Timer).handlerError) ++mine.errors;
                mine.ticks.push_back(ms(Clock::now() - began));
                // Page 3 checks in at seconds 7, 17 and 27, so with 50 pages five check in during
                // each second.
                if ((s + int(p)) % 10 != 0) continue;
                // Round, page and second make the plate, as K207013 for round 2, page 7, second
                // 13, so the second round does not meet the plates of the first.
                const QString plate =
                    QStringLiteral("K%1%2%3").arg(round).arg(p, 2, 10, QChar('0')).arg(s, 3, 10, QChar('0'));
                // The clock starts again here: a check-in is both clicks together, and a failure
                // in either or both counts as one error.
                began = Clock::now();
                const auto asked =
                    send(*pages[p], "kataxvrhsh", web::EventKind::Click, {{"pinakida", plate}});
                const auto confirmed =
                    send(*pages[p], "IWButton2", web::EventKind::Click, {{"park_position", ""}});
                if (asked.handlerError || confirmed.handlerError || asked.refused || confirmed.refused)
                    ++mine.errors;
                mine.checkins.push_back(ms(Clock::now() - began));
            }
            // Each thread keeps its own figures and takes the lock once, after its last second, so
            // no measured time includes waiting for it.
            std::lock_guard lock(mutex);
            all.ticks.insert(all.ticks.end(), mine.ticks.begin(), mine.ticks.end());
            all.checkins.insert(all.checkins.end(), mine.checkins.begin(), mine.checkins.end());
            all.errors += mine.errors;
        });
    for (auto& t : threads) t.join();
    return all;
}

void print_figures(const char* what, const Figures& f) {
    std::printf(
        "%-16s tick p50 %7.1f ms p99 %7.1f ms (%zu)   check-in p50 %7.1f ms p99 %7.1f ms (%zu)   errors %d\n",
        what, percentile(f.ticks, 0.5), percentile(f.ticks, 0.99), f.ticks.size(),
        percentile(f.checkins, 0.5), percentile(f.checkins, 0.99), f.checkins.size(), f.errors);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int days = option(argc, argv, "--days", 365), stays = option(argc, argv, "--stays", 300);
    const int pages_count = option(argc, argv, "--pages", 50), seconds = option(argc, argv, "--seconds", 30);
    double load[3] = {};
    if (getloadavg(load, 3) > 0) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);

    QTemporaryDir dir;
    const QString base = dir.path() + "/";
    QDir().mkpath(base + "ornis_park");
    const QString database = base + "dbs/main.fdb";
    if (std::system(("bash " ORNIS_SOURCE_DIR "/scripts/create-db.sh '" + database + "' >/dev/null")
                        .toUtf8()
                        .constData()) != 0)
        return 1;
    db::ConnectParams params;
    params.file = database;
    {
        auto c = db::Connection::open(params);
        const auto began = Clock::now();
        fill_year(*c, days, stays);
        std::printf("books: %d days x %d stays = %d stays filled in %.1f s; database %.1f MB\n", days, stays,
                    days * stays, ms(Clock::now() - began) / 1000, double(QFileInfo(database).size()) / 1e6);
    }

    // As the program does at its start (--stale-statistics 1: the figures the empty tables left).
    if (option(argc, argv, "--stale-statistics", 0) == 0) {
        auto c = db::Connection::open(params);
        const auto began = Clock::now();
        // Firebird does not renew an index's selectivity as rows are inserted, so without this the
        // optimizer would plan by the figures from before the fill.
        const int indexes = db::refreshIndexStatistics(*c);
        std::printf("index statistics: %d indexes worked out again in %.1f ms\n", indexes,
                    ms(Clock::now() - began));
    }

    QTemporaryDir backups;
    // Runs before any page exists, as the figure to compare with; if this one is not proven, the
    // rounds are not run.
    const auto alone = park::backups::make_backup(params, backups.path(), 2);
    if (!alone.proven) {
        std::printf("the backup failed: %s\n", qPrintable(alone.failure));
        return 1;
    }
    std::printf("backup alone: %.1f s with its proof; file %.1f MB; %lld documents\n", alone.seconds,
                double(QFileInfo(alone.file).size()) / 1e6, static_cast<long long>(alone.facts.documents));

    std::vector<std::unique_ptr<park::Tmainpark>> pages;
    for (int p = 0; p < pages_count; ++p) {
        pages.push_back(std::make_unique<park::Tmainpark>(base + "ornis_park/ornis_park"));
        send(*pages.back(), "IWButton25", web::EventKind::Click, {{"password", "1234"}});
    }
    std::printf("%d pages signed in; %d s per round\n", pages_count, seconds);
    print_figures("without backup", run_pages(pages, seconds, 1));

    std::atomic<bool> stop{false};
    std::vector<double> during;
    int failed = 0;
    std::thread backing([&] {
        // stop is read between backups, so one under way when the round ends still runs to its
        // end, and its time is then left out below.
        while (!stop) {
            const auto o = park::backups::make_backup(params, backups.path(), 2);
            if (!o.proven) {
                ++failed;
                std::printf("a backup failed: %s\n", qPrintable(o.failure));
            }
            if (!stop) during.push_back(o.seconds);
        }
    });
    const Figures with = run_pages(pages, seconds, 2);
    stop = true;
    // The backup thread writes during and failed without a lock; only after this join may they be
    // read here.
    backing.join();
    print_figures("with backups", with);
    std::printf("backups during the round: %zu finished (p50 %.1f s), %d failed\n", during.size(),
                percentile(during, 0.5), failed);
    if (getloadavg(load, 3) > 0) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    pages.clear();
    return 0;
}
