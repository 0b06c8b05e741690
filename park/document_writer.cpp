#include "park/document_writer.h"

#include "park/kept_analysis.h"
#include "park/statements.h"

#include <functional>
#include <string>

namespace park::documents {

namespace {

// Documents of one type queue on their counter row. Sessions of this process take turns at
// writing documents of one type; the row lock inside the transaction keeps other programs
// apart. Documents of different types (an entry and a sale) are written side by side, so their
// commits share the disk's time. A row another program holds ends the write with db::Busy
// within the policy's bound instead of holding the turn (and every other session's document of
// that type) for as long as that program likes.
db::WaitPolicy writePolicy(int type) {
    db::WaitPolicy policy;
    policy.turn = QStringLiteral("document type %1").arg(type);
    return policy;
}

db::Value optionalInt(const std::optional<int>& v) {
    return v ? db::Value(int64_t(*v)) : db::Value();
}

int nextKey(db::Executor& ex, const QString& table) {
    return static_cast<int>(ex.query(statements::generator_next(table)).rows.at(0).toInt("fname"));
}

QDateTime momentOf(const Header& h) {
    return h.time.isValid() ? h.time : QDateTime::currentDateTime();
}

// Advances the counter in the open transaction. While another program's document holds the
// counter row, the update waits and, when that document commits, fails with an update conflict.
// Restarting the whole transaction then comes too late: the other program has already begun its
// next document and holds the row again, so this one could starve. Repeating only this statement
// (its failure undid nothing else) takes the row at once. A row that stays held is not waited
// for again.
int advanceCounter(db::Executor& ex, const Statement& advance) {
    for (;;) {
        try {
            return ex.execute(advance);
        } catch (const db::Error& e) {
            if (!ex.mayRepeat(e)) throw;
        }
    }
}

// Advances the type's counter and reads it back: the number is the value before the advance.
// False when the type does not exist.
bool drawNumber(db::Executor& ex, const Header& h, Written& w) {
    const QString type = QString::number(h.type);
    const Statement advance = statements::advance_counter(type);
    if (advanceCounter(ex, advance) == 0) return false;
    const db::Result t = ex.query(statements::document_type(type));
    w.number = static_cast<int>(t.rows.at(0).toInt("Ariumos")) - 1;
    w.series = t.rows.at(0).toText("Seira");
    return true;
}

void insertHeader(db::Executor& ex, const Header& h, const Written& w, const QString& related,
                  const QString& comment) {
    QStringList columns{"Aa",         "Parastatiko", "Hmeromhnia",       "Kvdikospelath",
                        "Seira",      "Ariumospar",  "Pinakida",         "Sxetika",
                        "Plhrvmh",    "Xrhsths",     "Sxolio",           "synolofpa_",
                        "synolonpe_", "synolo_",     "synoloposothtas_", "synolikopososto",
                        "ogkos_syn",  "embado_syn",  "baros_syn",        "ajia_syn"};
    db::Params values{int64_t(w.id),
                      int64_t(h.type),
                      w.time,
                      int64_t(h.customer),
                      w.series,
                      int64_t(w.number),
                      h.plate,
                      related,
                      optionalInt(h.payment),
                      optionalInt(h.user),
                      comment.isNull() ? db::Value() : db::Value(comment),
                      w.net,
                      w.net,
                      w.gross,
                      w.quantity,
                      0.0,
                      0.0,
                      0.0,
                      0.0,
                      0.0};
    ex.execute(statements::insert_row("pvlhseis", columns, values));
}

void insertLine(db::Executor& ex, const Written& w, const Item& item) {
    ex.execute(statements::insert_row(
        "grammes",
        {"Aa", "Aapar", "Eidos", "KvdikosEidoys", "PerigrafhEidoys", "fpa_", "Ekptvsh", "Monada", "monada_",
         "Timh", "Posothta"},
        {int64_t(w.line_id), int64_t(w.id), int64_t(item.id), item.code, item.description, item.vat, 0.0,
         int64_t(item.unit), item.unit_name, w.price, w.quantity}));
}

void settle(Written& w, double vat) {
    w.net = w.price * w.quantity;
    w.gross = w.net + vat * w.net / 100;
}

// Every document starts alike inside its one unit of work: its number drawn from its type,
// its moment, and the keys of its header and its line; `rest` writes what is its own.
std::optional<Written> writeUnit(db::Connection& connection, const Header& doc,
                                 const std::function<void(db::Executor&, Written&)>& rest);

// Firebird's codes for a file it cannot write: an I/O error (a full disk among them), a write or
// create that failed, a read-only database, and the transaction such an error left unusable.
bool diskTrouble(const db::Error& e) {
    constexpr long kIoError = 335544344L, kTransInvalid = 335544469L, kCreateErr = 335544733L,
                   kWriteErr = 335544737L, kReadOnlyDatabase = 335544765L, kReadOnly = 335544444L;
    for (const long code : e.codes)
        if (code == kIoError || code == kTransInvalid || code == kCreateErr || code == kWriteErr ||
            code == kReadOnlyDatabase || code == kReadOnly)
            return true;
    return false;
}

std::optional<Written> writeDocument(db::Connection& connection, const Header& doc,
                                     const std::function<void(db::Executor&, Written&)>& rest) {
    try {
        return writeUnit(connection, doc, rest);
    } catch (const db::Error& e) {
        if (!diskTrouble(e) || dynamic_cast<const db::Busy*>(&e)) throw;
        DiskTrouble trouble(
            "Το παραστατικό ΔΕΝ καταχωρήθηκε: η βάση δεδομένων δεν μπορεί να γράψει (γεμάτος δίσκος ή "
            "αρχείο μόνο για ανάγνωση). Δεν γράφτηκε τίποτα· πατήστε ξανά «Ναι» όταν λυθεί το πρόβλημα.\n(" +
                std::string(e.what()) + ")",
            e.code);
        trouble.codes = e.codes;
        throw trouble;
    }
}

std::optional<Written> writeUnit(db::Connection& connection, const Header& doc,
                                 const std::function<void(db::Executor&, Written&)>& rest) {
    std::optional<Written> result;
    connection.unitOfWork(
        [&](db::Executor& ex) {
            result.reset();
            Written w;
            if (!drawNumber(ex, doc, w)) return;
            w.time = momentOf(doc);
            w.id = nextKey(ex, "pvlhseis");
            w.line_id = nextKey(ex, "grammes");
            rest(ex, w);
            result = w;
        },
        writePolicy(doc.type));
    return result;
}

}  // namespace

std::optional<Written> write_entry(db::Connection& connection, const EntryDocument& doc) {
    return writeDocument(connection, doc, [&](db::Executor& ex, Written& w) {
        // Entries of one type queue on their counter row (drawn above), so this look sees every
        // entry committed before this one.
        if (!ex.query(statements::check_if_in(doc.plate, QString::number(doc.type))).empty())
            throw AlreadyIn("plate " + doc.plate.toStdString() + " already has an open stay");
        w.quantity = 0;
        w.price = 0;
        insertHeader(ex, doc, w, doc.position.toUpper(), doc.comment.isEmpty() ? QString() : doc.comment);
        insertLine(ex, w, doc.item);
    });
}

std::optional<Written> write_exit(db::Connection& connection, const ExitDocument& doc) {
    return writeDocument(connection, doc, [&](db::Executor& ex, Written& w) {
        const QString entry = QString::number(doc.entry_id);
        const db::Result entryRow = ex.query(statements::entry_document(entry));
        if (entryRow.empty() || !entryRow.rows.front().isNull("Sxetiko"))
            throw AlreadyEnded("the stay of entry document " + entry.toStdString() + " is not open");
        w.entry_time = entryRow.rows.front().toTimestamp("Hmeromhnia");
        w.quantity = doc.quantity;
        w.price = doc.price;
        if (doc.price_line) doc.price_line(w.entry_time, w.time, w.quantity, w.price);
        settle(w, doc.item.vat);
        insertHeader(ex, doc, w, doc.reference, doc.comment);
        if (doc.close_stay) {
            if (ex.execute(statements::only_while_open(statements::close_stay(entry, doc.comment, w.id))) !=
                1)
                throw AlreadyEnded("the stay of entry document " + entry.toStdString() + " is not open");
        }
        insertLine(ex, w, doc.item);
        ex.execute(statements::insert_row("kinhseis", {"Grammh", "aapar", "Enarjh", "Lhjh"},
                                          {int64_t(w.line_id), int64_t(w.id), w.entry_time, w.time}));
        if (doc.analysis) kept_analysis::keep(ex, w.id, *doc.analysis);
    });
}

std::optional<Written> write_cancellation(db::Connection& connection, const CancelDocument& doc) {
    return writeDocument(connection, doc, [&](db::Executor& ex, Written& w) {
        w.quantity = doc.quantity;
        w.price = doc.price;
        // The totals repeat the sale's net amount, not the line's product.
        w.net = doc.sale_net;
        w.gross = doc.sale_net + doc.item.vat * doc.sale_net / 100;
        Header header = doc;
        header.payment.reset();
        const db::Result newest = ex.query(statements::last_sale(doc.plate, QString::number(doc.sale_type)));
        if (newest.empty() || newest.rows.front().toInt("Aa") != doc.sale_id)
            throw AlreadyEnded("sale " + std::to_string(doc.sale_id) + " is no longer the plate's latest");
        // Re-opening must not overlap an entry of another program: hold the entry counter as an
        // entry does, then look for an open stay of the plates this sale had closed.
        const Statement hold = statements::hold_counter(QString::number(doc.inbound));
        advanceCounter(ex, hold);
        const Statement open =
            statements::open_stays_of_plates_closed_by(doc.sale_id, QString::number(doc.inbound));
        if (ex.query(open).rows.at(0).toInt("n") > 0)
            throw AlreadyEnded("a plate of sale " + std::to_string(doc.sale_id) + " is in again");
        insertHeader(ex, header, w, doc.reference, QString());
        if (ex.execute(statements::only_while_open(statements::mark_cancelled(doc.sale_id, w.id))) != 1)
            throw AlreadyEnded("sale " + std::to_string(doc.sale_id) + " is already cancelled");
        ex.execute(statements::reopen_closed_by(doc.sale_id));
        insertLine(ex, w, doc.item);
        if (doc.analysis) kept_analysis::keep(ex, w.id, *doc.analysis);
    });
}

}  // namespace park::documents
