#pragma once
// A kiosk session on an installation whose database holds the car park's document types and a
// few services: hourly tiers, a fixed-price wash, a tariff that charges nothing after its first
// minute, a per-minute one, and the fixed entry item.

#include "common/kelvotools.h"
#include "session_fixture.h"

#include <QDateTime>
#include <QFile>

#include <cctype>
#include <string>

namespace business_test {

class BusinessTest : public session_test::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        auto& db = other();
        const auto type = [&](int aa, const QString& title, const QString& series, int number) {
            db.execute(R"(insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") )"
                       R"(values (?, ?, 1, ?, ?))",
                       {int64_t(aa), title, series, int64_t(number)});
        };
        type(94, "Απόδειξη εισόδου στάθμευσης", "ΕΙΣ", 7);
        type(95, "Απόδειξη λιανικής πώλησης", "ΑΛΠ", 3);
        type(96, "Τιμολόγιο παροχής υπηρεσιών", "ΤΠΥ", 20);
        type(97, "Μηδενική απόδειξη", "ΜΗΔ", 5);
        type(91, "Ακυρωτικό παραστατικό", "ΑΚΥ", 1);
        type(122, "Συνδρομή", "ΣΥΝ", 1);
        const auto item = [&](int aa, const QString& name, const QString& notes, double price, int unit,
                              const QString& code, int group) {
            db.execute(
                R"(insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", )"
                R"("Kvdikos", "Omada") values (?, ?, ?, ?, 24, ?, ?, ?))",
                {int64_t(aa), name, notes.isNull() ? db::Value() : db::Value(notes), price, int64_t(unit),
                 code, int64_t(group)});
        };
        item(1, "Είσοδος στάθμευσης", QString(), 0, 1, "PARK-IN", 1);
        item(11, "Ωριαία", "60|2|||\n180|6,2|||", 0, 1, "PARK-HOUR", 67);
        item(10, "Πλύσιμο", QString(), 10, 2, "PARK-WASH", 67);
        item(12, "Στάση", "1|5|||", 0, 1, "PARK-STOP", 67);
        item(13, "Ανά λεπτό", "60|2|||", 0, 1, "PARK-MIN", 67);
        db.execute(R"(insert into "monades" ("Aa", "Monades") values (1, 'Ώρες'))");
        db.execute(R"(insert into "monades" ("Aa", "Monades") values (2, 'Τεμάχια'))");
    }

    int64_t count(const QString& sql, const db::Params& params = {}) {
        return other().query(sql, params).rows.at(0).toInt("n");
    }
    int64_t counter(int type) {
        return count(R"(select "Ariumos" as n from "eidhpar" where "Aa" = ?)", {int64_t(type)});
    }
    int64_t documents(int type) {
        return count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = ?)", {int64_t(type)});
    }
    int64_t open_stays(const QString& plate) {
        return count(R"(select count(*) as n from "pvlhseis" where "Parastatiko" = 94 and "Sxetiko" is null )"
                     R"(and "Pinakida" = ?)",
                     {plate});
    }
    bool listed(park::Tmainpark& f, const QString& plate) {
        return f.control("listapin").items().join('\n').contains(plate);
    }

    // Types the plate, registers it and confirms the entry.
    void enter(const QString& plate, const QString& position = QString()) {
        send("kataxvrhsh", "click", {{"pinakida", plate}});
        ASSERT_TRUE(visible("messagedlg_"));
        send("IWButton2", "click", {{"park_position", position}});
    }
    // Moves the open stay of a plate back in time, as if it had come earlier.
    void backdate_open_stay(const QString& plate, int minutes) {
        other().execute(R"(update "pvlhseis" set "Hmeromhnia" = dateadd(? minute to "Hmeromhnia") )"
                        R"(where "Pinakida" = ? and "Parastatiko" = 94 and "Sxetiko" is null)",
                        {int64_t(-minutes), plate});
    }
    // Registers a parked plate and chooses a service in the list.
    void choose(const QString& plate, int service) {
        send("kataxvrhsh", "click", {{"pinakida", plate}});
        ASSERT_TRUE(visible("proionta"));
        send("listaproiontvn", "click", {}, 0, QString::number(service));
        ASSERT_TRUE(visible("messagedlg_"));
    }
    // A subscription of the plate from `from` to `to`, as the back office writes it.
    void add_subscription(const QString& plate, const QDateTime& from, const QDateTime& to) {
        other().unitOfWork([&](db::Executor& tx) {
            const int64_t doc = tx.query(R"(select gen_id("gen_pvlhseis_id", 1) as n from rdb$database)")
                                    .rows.at(0)
                                    .toInt("n");
            const int64_t line = tx.query(R"(select gen_id("gen_grammes_id", 1) as n from rdb$database)")
                                     .rows.at(0)
                                     .toInt("n");
            tx.execute(R"(insert into "pvlhseis" ("Aa", "Parastatiko", "Hmeromhnia", "Pinakida") )"
                       R"(values (?, 122, ?, ?))",
                       {doc, from, plate});
            tx.execute(R"(insert into "grammes" ("Aa", "Aapar") values (?, ?))", {line, doc});
            tx.execute(R"(insert into "kinhseis" ("Grammh", "aapar", "Enarjh", "Lhjh") values (?, ?, ?, ?))",
                       {line, doc, from, to});
        });
    }

    // Points the book printer at a file of the installation and gives the two book templates.
    void book_to_file(const QByteArray& bookIn, const QByteArray& bookOut) {
        book_ = root + "lpt1";
        QFile(book_).open(QIODevice::WriteOnly);
        qputenv("ORNIS_LPT_DEVICE", book_.toUtf8());
        for (const auto& [name, text] :
             {std::pair{"bookin.txt", bookIn}, std::pair{"bookout.txt", bookOut}}) {
            QFile f(root + "ornis_park/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
    }

    // What the book printer received, as text.
    QString book_text() {
        qunsetenv("ORNIS_LPT_DEVICE");
        QFile book(book_);
        EXPECT_TRUE(book.open(QIODevice::ReadOnly));
        return from_windows_1253(book.readAll());
    }

    QString book_;
};

// A case of a table on a fresh session each: the table's row is the test's parameter.
template <class Case>
class BusinessCases : public BusinessTest, public ::testing::WithParamInterface<Case> {};

// A parameterised case's name from its row's name: its number, then its ASCII letters and digits.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index);
    for (const char c : std::string(info.param.name)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && std::isalnum(byte)) {
            name += c;
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

}  // namespace business_test
