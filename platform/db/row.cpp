/*
 * Sorts database errors into kinds by their Firebird codes and gives typed access to the columns
 * of a row. The conversions of Row look a column up by name through value(), which throws when
 * there is no such column, and then convert according to the type the value holds. NULL gives zero
 * or an empty result, so callers that must tell it apart ask isNull first.
 */
#include "platform/db/database.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>

namespace db {

namespace {
// Looks at the main code and at the whole list, since the telling code may stand in either.
bool anyOf(const Error& e, std::initializer_list<long> wanted) {
    auto hit = [&](long c) { return std::find(wanted.begin(), wanted.end(), c) != wanted.end(); };
    return hit(e.code) || std::any_of(e.codes.begin(), e.codes.end(), hit);
}
}  // namespace

// An error carrying both a conflict code and a lock-wait code counts as a lock timeout, so the two
// tests are never true together.
bool Error::isUpdateConflict() const {
    return anyOf(*this, {isc_update_conflict, isc_deadlock}) && !isLockTimeout();
}

bool Error::isLockTimeout() const {
    return anyOf(*this, {isc_lock_timeout, isc_lock_conflict});
}

bool Error::isConnectionLost() const {
    return anyOf(*this, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                         isc_conn_lost, isc_att_shutdown, isc_shutdown});
}

Row::Row(std::shared_ptr<const QStringList> names, std::vector<Value> values)
    : names_(std::move(names)), values_(std::move(values)) {}

namespace {
// Exact spelling first; an unquoted result name comes back in capitals, so any case will do next.
qsizetype find(const QStringList& names, const QString& column) {
    // The exact pass covers the whole list first, so with columns "ID" and "id" each spelling
    // finds its own. Among names that differ only in case, the first one wins otherwise.
    const qsizetype exact = names.indexOf(column);
    if (exact >= 0) return exact;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}
}  // namespace

bool Row::has(const QString& column) const {
    return find(*names_, column) >= 0;
}

// The reference points into this row and must not outlive it.
const Value& Row::value(const QString& column) const {
    const qsizetype i = find(*names_, column);
    if (i < 0) throw Error("the result has no column " + column.toStdString());
    return values_[static_cast<size_t>(i)];
}

bool Row::isNull(const QString& column) const {
    return std::holds_alternative<std::monostate>(value(column));
}

// Doubles are rounded to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives
// -3. Text must be a whole number, so "12.5" throws, while blank text gives 0, as do NULL and
// timestamps.
int64_t Row::toInt(const QString& column) const {
    const Value& v = value(column);
    if (const auto* n = std::get_if<int64_t>(&v)) return *n;
    if (const auto* d = std::get_if<double>(&v)) return std::llround(*d);
    if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        const qlonglong n = s->trimmed().toLongLong(&ok);
        if (!ok && !s->trimmed().isEmpty())
            throw Error("column " + column.toStdString() + " is not a number");
        return n;
    }
    return 0;
}

// Follows the rules of toInt, except that text may have a fraction: " 12.5 " gives 12.5.
double Row::toDouble(const QString& column) const {
    const Value& v = value(column);
    if (const auto* n = std::get_if<int64_t>(&v)) return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        const double d = s->trimmed().toDouble(&ok);
        if (!ok && !s->trimmed().isEmpty())
            throw Error("column " + column.toStdString() + " is not a number");
        return d;
    }
    return 0;
}

// Text comes back as stored, without the quotes describe would add.
QString Row::toText(const QString& column) const {
    const Value& v = value(column);
    if (const auto* s = std::get_if<QString>(&v)) return *s;
    if (std::holds_alternative<std::monostate>(v)) return {};
    return describe(v);
}

// Text is not parsed here: a value of another type gives an invalid QDateTime.
QDateTime Row::toTimestamp(const QString& column) const {
    const Value& v = value(column);
    if (const auto* dt = std::get_if<QDateTime>(&v)) return *dt;
    return {};
}

// Quotes inside text are doubled: O'Hara becomes 'O''Hara'. Doubles are shown with 15 significant
// digits, so 0.1 prints as 0.1.
QString describe(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return QStringLiteral("NULL");
    if (const auto* n = std::get_if<int64_t>(&v)) return QString::number(*n);
    if (const auto* d = std::get_if<double>(&v)) return QString::number(*d, 'g', 15);
    if (const auto* s = std::get_if<QString>(&v)) {
        QString quoted = *s;
        quoted.replace(u'\'', QStringLiteral("''"));
        return u'\'' + quoted + u'\'';
    }
    return u'\'' + std::get<QDateTime>(v).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + u'\'';
}

}  // namespace db
