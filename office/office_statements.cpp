/*
 * Builds the SQL and the bound values for the office page's views; nothing here runs a query.
 * OfficeForm hands each statement to the database and reads the rows by column name, so a renamed
 * alias breaks its readers. Values are listed in the order of the question marks in the text.
 */
#include "office/office_statements.h"

#include "common/kelvotools.h"

namespace office::statements {

// Empty parts are skipped, so "95,,96" gives 95 and 96, and an empty list gives no codes instead
// of an error. One unreadable part refuses the whole list.
std::vector<int> codes(const QString& list, const QString& key) {
    std::vector<int> out;
    for (const QString& part : list.split(',', Qt::SkipEmptyParts)) {
        const std::optional<int> code = whole_number(part);
        if (!code)
            throw ConversionError(
                ("park.ini " + key + ": '" + list + "' is not a list of document codes").toStdString());
        out.push_back(*code);
    }
    return out;
}

// The day is half-open, from its midnight up to but not including the next. When several documents
// point at the same one, the lowest "Aa" supplies "sale_payment"; without any it is null.
db::Statement day_documents(const QDate& day) {
    // A sale's "Sxetiko" points at the document that closed it: the cancellation for a sale, the
    // sale for an entry. An entry carries no amount, so only a reversal closes a document that does.
    return {QStringLiteral("select p.\"Aa\", p.\"Parastatiko\", p.\"Plhrvmh\", p.\"Xrhsths\", p.\"synolo_\", "
                           "(select first 1 s.\"Plhrvmh\" from \"pvlhseis\" s where s.\"Sxetiko\" = p.\"Aa\" "
                           "order by s.\"Aa\") as \"sale_payment\", "
                           "iif(exists(select 1 from \"pvlhseis\" s where s.\"Sxetiko\" = p.\"Aa\" "
                           "and s.\"synolo_\" <> 0), 1, 0) as \"reverses\" "
                           "from \"pvlhseis\" p where p.\"Hmeromhnia\" >= ? and p.\"Hmeromhnia\" < ? "
                           "order by p.\"Hmeromhnia\", p.\"Aa\""),
            {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))}};
}

// Keeps a period that overlaps the day: it starts before the next midnight and ends at or after
// this one. One ending exactly at 00:00 of the day is still listed.
db::Statement subscriptions_on(int subscription_type, const QDate& day) {
    return {
        QStringLiteral("select p.\"Pinakida\", k.\"Enarjh\", k.\"Lhjh\" from \"grammes\" g "
                       "join \"pvlhseis\" p on p.\"Aa\" = g.\"Aapar\" "
                       "join \"kinhseis\" k on k.\"Grammh\" = g.\"Aa\" "
                       "where p.\"Parastatiko\" = ? and k.\"Enarjh\" < ? and k.\"Lhjh\" >= ? "
                       "order by p.\"Pinakida\", k.\"Lhjh\""),
        {int64_t(subscription_type), QDateTime(day.addDays(1), QTime(0, 0)), QDateTime(day, QTime(0, 0))}};
}

db::Statement type_names() {
    return {QStringLiteral("select \"Aa\", \"Parastatiko\" as \"name\" from \"eidhpar\" order by \"Aa\""),
            {}};
}

db::Statement payment_names() {
    return {QStringLiteral("select \"Aa\", \"Perigrafh\" as \"name\" from \"diakanonismos\" order by \"Aa\""),
            {}};
}

db::Statement user_names() {
    // Names only: the codes stay where the login reads them.
    return {QStringLiteral("select \"Aa\", \"Onoma\" as \"name\" from \"xrhstes\" order by \"Aa\""), {}};
}

}  // namespace office::statements
