// Two programs writing documents of one type at the same time through a Firebird server: only
// the counter row's lock and the conflict retry keep them apart (the writer's turn-taking holds
// within one process only). Run by run_with_server.sh.

#include "platform/db/database.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

// Checks that document numbers stay distinct and without gaps when two separate processes draw
// them from one counter row. The test adds a counter row starting at 1, waits until both writers
// report ready, releases them together and collects the number and id that each one prints. It
// then compares those claims with the stored rows, the final counter value and the count of lines.
// It needs a server database with no earlier lines and no counter row of this type.
constexpr int kType = 94;
constexpr int kWriters = 2;
constexpr int kEach = 150;

db::ConnectParams serverParams() {
    db::ConnectParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = qEnvironmentVariableIntValue("ORNIS_FB_SERVER_PORT");
    p.file = qEnvironmentVariable("ORNIS_FB_SERVER_FILE");
    p.password = qEnvironmentVariable("ORNIS_FB_SERVER_PASSWORD");
    return p;
}

bool waitForLine(QProcess& p) {
    // Output can arrive in pieces, so one wake-up may not hold a whole line. With -1 the wait has
    // no time limit and returns false once the writer can send nothing more.
    while (!p.canReadLine())
        if (!p.waitForReadyRead(-1)) return false;
    return true;
}

TEST(NumberingAcrossPrograms, TwoProgramsGetDistinctContiguousNumbers) {
    if (qEnvironmentVariableIsEmpty("ORNIS_FB_SERVER_FILE")) GTEST_SKIP() << "run through run_with_server.sh";
    auto conn = db::Connection::open(serverParams());
    conn->execute(QStringLiteral(R"(insert into "eidhpar" ("Aa", "Parastatiko", "Seira", "Ariumos") )"
                                 R"(values (%1, 'Είσοδος', 'Α', 1))")
                      .arg(kType));

    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(NUMBERING_WRITER),
                 {QString::number(kType), QString::number(kEach), QStringLiteral("W%1N").arg(w)});
        ASSERT_TRUE(p->waitForStarted(-1)) << p->errorString().toStdString();
        writers.push_back(std::move(p));
    }
    // Every writer is attached before any starts, so their writes overlap.
    for (auto& p : writers) {
        ASSERT_TRUE(waitForLine(*p)) << p->readAllStandardError().toStdString();
        ASSERT_EQ("ready\n", p->readLine().toStdString());
    }
    for (auto& p : writers) {
        p->write("go\n");
        ASSERT_TRUE(p->waitForBytesWritten(-1));  // no event loop here would send it otherwise
    }

    std::map<int64_t, int64_t> idOfNumber;  // as each program was told
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (auto& p : writers) {
        p->waitForFinished(-1);
        const QString errors = QString::fromUtf8(p->readAllStandardError());
        EXPECT_EQ(QProcess::NormalExit, p->exitStatus());
        EXPECT_EQ(0, p->exitCode()) << errors.toStdString();
        const QStringList lines =
            QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(kEach, lines.size()) << errors.toStdString();
        // The starting values give way to the first number read. A writer that printed nothing
        // keeps low at INT64_MAX, so the overlap checks below fail too.
        int64_t low = INT64_MAX, high = 0;
        for (const QString& line : lines) {
            const QStringList f = line.split(' ');
            ASSERT_EQ(2, f.size()) << line.toStdString();
            const int64_t number = f[0].toLongLong();
            EXPECT_TRUE(idOfNumber.emplace(number, f[1].toLongLong()).second)
                << "number " << number << " given twice";
            low = std::min(low, number);
            high = std::max(high, number);
        }
        ranges.emplace_back(low, high);
    }
    // Neither program ran wholly before the other; otherwise nothing here was concurrent.
    ASSERT_EQ(2u, ranges.size());
    // Ranges 1 to 150 and 151 to 300 would pass this check but fail the next, since 151 is not
    // below 150.
    EXPECT_LT(ranges[0].first, ranges[1].second);
    EXPECT_LT(ranges[1].first, ranges[0].second);

    const db::Result rows = conn->query(
        R"(select "Aa", "Ariumospar" from "pvlhseis" where "Parastatiko" = ? order by "Ariumospar")",
        {int64_t(kType)});
    ASSERT_EQ(size_t(kWriters * kEach), rows.rows.size());
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const int64_t number = rows.rows[i].toInt("Ariumospar");
        EXPECT_EQ(int64_t(i + 1), number);
        // A stored number that no writer reported gets 0 from the map's operator[], so its id is
        // compared with 0 rather than skipped.
        EXPECT_EQ(idOfNumber[number], rows.rows[i].toInt("Aa")) << "number " << number;
    }
    // The counter holds the next number to give: from 1, 300 documents leave it at 301.
    EXPECT_EQ(1 + kWriters * kEach,
              conn->query(QStringLiteral(R"(select "Ariumos" from "eidhpar" where "Aa" = %1)").arg(kType))
                  .rows.at(0)
                  .toInt("Ariumos"));
    // One line is expected per document, 300 over the whole table. Firebird folds the unquoted
    // alias n to upper case, hence N.
    EXPECT_EQ(kWriters * kEach, conn->query(R"(select count(*) as n from "grammes")").rows.at(0).toInt("N"));
}

}  // namespace
