#pragma once
// Pieces shared by the entry, exit and cancellation documents, each written in one unit of work.

#include "park/statements.h"
#include "platform/db/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace park::business {

inline db::Result query(db::Executor& db, const Statement& s) {
    return db.query(s.text, s.params);
}
inline int execute(db::Executor& db, const Statement& s) {
    return db.execute(s.text, s.params);
}

// The number of a new document of `type`, drawn inside the caller's unit of work. The counter is
// raised first: its row stays locked until the unit commits, so no other session can draw the
// same number meanwhile. No such type: nullopt, and nothing has changed.
struct Number {
    QString seira;
    int64_t ariumos = 0;
};
inline std::optional<Number> draw_number(db::Executor& db, const QString& type) {
    if (execute(db, statements::advance_counter(type)) == 0) return std::nullopt;
    const db::Result t = query(db, statements::document_type(type));
    if (t.empty()) return std::nullopt;
    return Number{t.rows.front().toText("Seira"), t.rows.front().toInt("Ariumos") - 1};
}

inline int64_t next_key(db::Executor& db, const QString& table) {
    return query(db, statements::generator_next(table)).rows.at(0).toInt("fname");
}

// A statement that ends or cancels something, narrowed to rows nothing has ended yet, so that
// two sessions acting on the same document cannot both succeed.
inline Statement only_while_open(Statement s) {
    s.text += QStringLiteral(R"( and "Sxetiko" is null)");
    return s;
}

// Thrown inside a unit of work to roll it back when what it acts on was ended meanwhile.
struct AlreadyEnded {};

// A header row: the columns always written, and the optional ones when given.
struct Header {
    QStringList columns;
    db::Params values;
    void set(const QString& column, db::Value value) {
        columns << column;
        values.push_back(std::move(value));
    }
};

}  // namespace park::business
