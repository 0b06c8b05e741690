#include "park/statements.h"

#include <QHash>

namespace park::statements {

namespace {

// For statements without a ? mark: the parameter list stays empty.
Statement plain(const QString& text) {
    return {text, {}};
}

// Characters with a meaning in a SIMILAR TO pattern; escaped with a backslash.
bool isPatternSpecial(QChar c) {
    return QStringLiteral("[]()|^-+*%_?{}\\").contains(c);
}

// A text parameter compared with a column: Firebird gives the parameter the column's width, so a
// longer value fails with a truncation error instead of matching nothing. The cast keeps it whole.
QString text_param(const QString& value) {
    // An empty value still gets varchar(1), because Firebird does not accept a length of 0.
    return QStringLiteral("cast(? as varchar(%1))").arg(std::max<qsizetype>(value.size(), 1));
}

// A document type or group code, from the settings (checked when they were read) or a key the
// page offered: bound as a whole number, never written into the statement.
int64_t code(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok) throw db::Error(QStringLiteral("'%1' is not a code").arg(text).toStdString());
    return value;
}

// "?, ?" for a comma-separated list of codes, each appended to params.
QString code_marks(const QString& list, db::Params& params) {
    QStringList marks;
    for (const QString& item : list.split(u',')) {
        params.emplace_back(code(item));
        marks << QStringLiteral("?");
    }
    return marks.join(QStringLiteral(", "));
}

}  // namespace

// A step of 0 makes gen_id return the generator's value without advancing it.
Statement generator_current() {
    return plain(QStringLiteral(R"(select gen_id("gen_pvlhseis_id", 0) as fname from rdb$database)"));
}

// Quoted generator names are case-sensitive, hence the lower case: "PVLHSEIS" also reads
// "gen_pvlhseis_id". Generators stand outside transactions, so a key taken here is not given back
// by a rollback and leaves a gap.
Statement generator_next(const QString& table) {
    return plain(
        QStringLiteral(R"(select gen_id("gen_%1_id", 1) as fname from rdb$database)").arg(table.toLower()));
}

Statement timer_list(const QString& inbound) {
    return {QStringLiteral("-- TIMER LIST\n"
                           R"(select "Aa", "Hmeromhnia", "Pinakida", "Sxetika" from "pvlhseis" )"
                           R"(where "Parastatiko" = ? and "Sxetiko" is null )"
                           R"(and "Pinakida" is not null order by "Hmeromhnia")"),
            {code(inbound)}};
}

Statement check_if_in(const QString& plate, const QString& inbound) {
    return {
        QStringLiteral("-- CHECK IF IN\n"
                       R"(select "pvlhseis"."Aa", "pvlhseis"."Pinakida", "pvlhseis"."Hmeromhnia", )"
                       R"(eid."Parastatiko" as "part", "pvlhseis"."Seira", "pvlhseis"."Ariumospar" )"
                       R"(from "pvlhseis" left join "eidhpar" eid on eid."Aa" = "pvlhseis"."Parastatiko" )"
                       R"(where "pvlhseis"."Pinakida" = %1 and "pvlhseis"."Sxetiko" is null )"
                       R"(and "pvlhseis"."Parastatiko" = ?)")
            .arg(text_param(plate)),
        {plate, code(inbound)}};
}

Statement open_plates(const QString& inbound) {
    return {QStringLiteral(R"(select "Aa", "Pinakida" from "pvlhseis" where "Parastatiko" = ? )"
                           R"(and "Sxetiko" is null and "Pinakida" is not null order by "Aa")"),
            {code(inbound)}};
}

Statement check_subscription(const QString& plate, const QString& subscription) {
    return {QStringLiteral(
                "-- CHECK SUBSCRIPTION\n"
                R"(select "kinhseis"."Enarjh", "kinhseis"."Lhjh", )"
                R"(case when "kinhseis"."Lhjh" > 'now' then 1 else 0 end as "ok" )"
                R"(from "grammes", "pvlhseis", "kinhseis" )"
                R"(where "grammes"."Aapar" = "pvlhseis"."Aa" and "grammes"."Aa" = "kinhseis"."Grammh" )"
                R"(and "kinhseis"."Enarjh" < 'now' and "pvlhseis"."Parastatiko" = ? )"
                R"(and "pvlhseis"."Pinakida" = %1 order by "kinhseis"."Lhjh" desc)")
                .arg(text_param(plate)),
            {code(subscription), plate}};
}

Statement services(const QString& subcategory, bool list_before) {
    const QString text = QStringLiteral(R"(select * from "apouhkh" where "Omada" = ? order by "Perigrafh")");
    return {list_before ? QStringLiteral("-- LIST BEFORE\n") + text : text, {code(subcategory)}};
}

// Relies on "Sxolio" still holding the service code. close_stay overwrites that column with a
// description, so this has to be read before the stay is closed.
Statement service_chosen_at_entry(const QString& entry_id) {
    return {QStringLiteral(R"(select * from "apouhkh" where "Kvdikos" = )"
                           R"((select first 1 "Sxolio" from "pvlhseis" where "Aa" = ?))"),
            {entry_id.toLongLong()}};
}

// Replaces each plate character by the first search line that contains it, taking that line
// unescaped as a piece of pattern. With the single line "[0O]", plate "A0-1" becomes "A[0O]\-1": 0
// is found in the line, A and 1 are copied, and the hyphen is escaped.
QString similar_pattern(const QString& plate, const QStringList& search_list) {
    QString pattern;
    for (const QChar c : plate) {
        const auto line = std::find_if(search_list.begin(), search_list.end(),
                                       [c](const QString& l) { return l.contains(c); });
        // The order of the lines matters: when a character stands in several, the first one wins.
        if (line != search_list.end()) {
            pattern += *line;
        } else {
            if (isPatternSpecial(c)) pattern += u'\\';
            pattern += c;
        }
    }
    return pattern;
}

Statement vehicle_owner(const QString& plate, bool similar, const QStringList& search_list) {
    if (!similar)
        return {QStringLiteral(R"(select "Idiokthths" from "oxhmata" where "Pinakida" = %1)")
                    .arg(text_param(plate)),
                {plate}};
    // The % on both sides lets the plate match anywhere inside the stored one. The cast must be
    // sized by this finished pattern, not by the plate: "A0-1" has 4 characters, but "%A[0O]\-1%"
    // needs 10.
    const QString pattern = u'%' + similar_pattern(plate, search_list) + u'%';
    return {QStringLiteral(R"(select "Idiokthths" from "oxhmata" where "Pinakida" similar to %1 escape '\')")
                .arg(text_param(pattern)),
            {pattern}};
}

Statement document_type(const QString& type) {
    return {QStringLiteral(R"(select * from "eidhpar" where "Aa" = ?)"), {code(type)}};
}

Statement advance_counter(const QString& type) {
    return {QStringLiteral(R"(update "eidhpar" set "Ariumos" = "Ariumos" + 1 where "Aa" = ?)"), {code(type)}};
}

// Filling "Sxetiko" is what ends the stay: timer_list, check_if_in and position_taken look for
// null there and no longer return it.
Statement close_stay(const QString& entry_id, const QString& description, int exit_id) {
    return {QStringLiteral(R"(update "pvlhseis" set "Sxolio" = ?, "Sxetiko" = ? where "Aa" = ?)"),
            {description, int64_t(exit_id), entry_id.toLongLong()}};
}

// Appends to the end of the text, so the statement passed in must finish with its where clause, as
// close_stay and mark_cancelled do. The condition adds no ? mark, so the parameters stay as they
// are.
Statement only_while_open(Statement s) {
    s.sql += QStringLiteral(R"( and "Sxetiko" is null)");
    return s;
}

Statement entry_document(const QString& entry_id) {
    return {QStringLiteral(R"(select * from "pvlhseis" where "Aa" = ?)"), {entry_id.toLongLong()}};
}

Statement position_taken(const QString& inbound, const QString& position) {
    return {QStringLiteral(R"(select * from "pvlhseis" where "Parastatiko" = ? and "Sxetiko" is null )"
                           R"(and "Sxetika" = %1)")
                .arg(text_param(position)),
            {code(inbound), position.toUpper()}};
}

Statement last_sale(const QString& plate, const QString& sale_type) {
    return {QStringLiteral(
                "-- CANCEL\n"
                R"(select first 1 "grammes"."PerigrafhEidoys", "grammes"."fpa_", "grammes"."Eidos", )"
                R"("grammes"."KvdikosEidoys", "grammes"."Timh", "grammes"."Posothta", "grammes"."Monada", )"
                R"("grammes"."monada_", "pvlhseis"."synolofpa_", "pvlhseis"."Seira", )"
                R"("pvlhseis"."Ariumospar", "pvlhseis"."Aa", eid."Parastatiko" )"
                // Joined by name, not in the where clause: with "grammes" as the left join's
                // outer table the optimizer must read it whole, a year of lines for one plate.
                R"(from "pvlhseis" join "grammes" on "pvlhseis"."Aa" = "grammes"."Aapar" )"
                R"(left join "eidhpar" eid on eid."Aa" = ? )"
                R"(where "pvlhseis"."Pinakida" = %1 )"
                R"(and "pvlhseis"."Parastatiko" = ? order by "pvlhseis"."Hmeromhnia" desc)")
                .arg(text_param(plate)),
            {code(sale_type), plate, code(sale_type)}};
}

Statement open_stays_of_plates_closed_by(int sale_id, const QString& inbound) {
    return {QStringLiteral(R"(select count(*) as "n" from "pvlhseis" where "Parastatiko" = ? )"
                           R"(and "Sxetiko" is null and "Pinakida" in )"
                           R"((select "Pinakida" from "pvlhseis" where "Sxetiko" = ?))"),
            {code(inbound), int64_t(sale_id)}};
}

Statement hold_counter(const QString& type) {
    return {QStringLiteral(R"(update "eidhpar" set "Ariumos" = "Ariumos" where "Aa" = ?)"), {code(type)}};
}

// The length belongs to the field definition that the column refers to, hence the join. Names are
// compared as stored, so they must be given in the database's own letter case.
Statement column_width(const QString& table, const QString& column) {
    return {QStringLiteral("select f.rdb$character_length as \"n\" from rdb$relation_fields r "
                           "join rdb$fields f on f.rdb$field_name = r.rdb$field_source "
                           "where r.rdb$relation_name = ? and r.rdb$field_name = ?"),
            {table, column}};
}

// The parameters follow the ? marks, not the argument order: the cancellation goes into "Sxetiko",
// the sale selects the row. Both are integers, so swapping them would raise no type error and
// would update the wrong document.
Statement mark_cancelled(int sale_id, int cancellation_id) {
    return {QStringLiteral(R"(update "pvlhseis" set "Sxetiko" = ? where "Aa" = ?)"),
            {int64_t(cancellation_id), int64_t(sale_id)}};
}

// Touches each document that carries the sale's id, possibly several or none. The sale's own row
// is not affected, as mark_cancelled puts the cancellation's id there. The description close_stay
// wrote to "Sxolio" remains.
Statement reopen_closed_by(int sale_id) {
    return {QStringLiteral(R"(update "pvlhseis" set "Sxetiko" = null where "Sxetiko" = ?)"),
            {int64_t(sale_id)}};
}

Statement print_check(const QString& plate, const QString& check_documents, const QString& check_services,
                      const QString& check_days) {
    QString text =
        QStringLiteral(
            R"(select * from "pelates", "pvlhseis", "grammes" where "pvlhseis"."Kvdikospelath" = "pelates"."Aa" )"
            R"(and "pvlhseis"."Pinakida" = %1 and "grammes"."Aapar" = "pvlhseis"."Aa")")
            .arg(text_param(plate));
    db::Params params{plate};
    if (!check_documents.trimmed().isEmpty())
        text += QStringLiteral(R"( and "pvlhseis"."Parastatiko" in (%1))")
                    .arg(code_marks(check_documents, params));
    if (!check_services.trimmed().isEmpty()) {
        // Service codes are texts, compared as the column holds them.
        QStringList marks;
        for (const QString& service : check_services.split(u',')) {
            marks << text_param(service);
            params.emplace_back(service);
        }
        text += QStringLiteral(R"( and "grammes"."KvdikosEidoys" in (%1))").arg(marks.join(u','));
    }
    if (!check_days.trimmed().isEmpty()) {
        text += QStringLiteral(
            R"( and (case when dateadd(cast(? as integer) day to "pvlhseis"."Hmeromhnia")<cast('NOW' as timestamp) )"
            R"(then 1 else 0 end)=1)");
        params.emplace_back(code(check_days));
    }
    return {text, params};
}

// The first line is the one with the lowest key.
Statement document_line(int document_id) {
    return {QStringLiteral(R"(select first 1 * from "grammes" where "Aapar" = ? order by "Aa")"),
            {int64_t(document_id)}};
}

Statement document_by_number(int type, int number) {
    return {
        QStringLiteral(R"(select first 1 "Aa" from "pvlhseis" where "Parastatiko" = ? and "Ariumospar" = ? )"
                       R"(order by "Aa" desc)"),
        {int64_t(type), int64_t(number)}};
}

// "aapar" is lower case in "kinhseis" but "Aapar" in "grammes"; quoted names are case-sensitive,
// so the two spellings are not interchangeable.
Statement stay_entry_of_sale(int sale_id) {
    return {QStringLiteral(R"(select first 1 "Enarjh" from "kinhseis" where "aapar" = ?)"),
            {int64_t(sale_id)}};
}

// Gets from the cancellation to its sale through the "Sxetiko" that mark_cancelled writes, so it
// finds nothing until that update has run.
Statement stay_entry_of_cancellation(int cancellation_id) {
    return {QStringLiteral(R"(select first 1 "kinhseis"."Enarjh" from "kinhseis", "pvlhseis" )"
                           R"(where "kinhseis"."aapar" = "pvlhseis"."Aa" and "pvlhseis"."Sxetiko" = ?)"),
            {int64_t(cancellation_id)}};
}

// The left join still returns an item whose unit is not in "monades", with a null unit name.
Statement default_service(const QString& productcode) {
    return {QStringLiteral(
                R"(select "apouhkh".*, mon."Monades" from "apouhkh" )"
                R"(left join "monades" mon on mon."Aa" = "apouhkh"."Monada" where "apouhkh"."Kvdikos" = %1)")
                .arg(text_param(productcode)),
            {productcode}};
}

Statement default_customer(const QString& customercode) {
    return {QStringLiteral(R"(select * from "pelates" where "Kvdikos" = %1)").arg(text_param(customercode)),
            {customercode}};
}

Statement payment_methods(const QString& payment_list) {
    QString text = QStringLiteral(R"(select * from "diakanonismos" where ("order" > -1 or "order" is null))");
    db::Params params;
    if (!payment_list.trimmed().isEmpty())
        text += QStringLiteral(R"( and "Aa" in (%1))").arg(code_marks(payment_list, params));
    return {text + QStringLiteral(R"( order by "order")"), params};
}

Statement document_types(const QString& outbound_list) {
    QString text = QStringLiteral(
        R"(select "eidhpar"."Aa", (select "tameia"."Tameio" from "tameia" where "tameia"."Aa" = "eidhpar"."Tameio") )"
        R"(|| ' / ' || "eidhpar"."Parastatiko" as "Parastatiko" from "eidhpar")");
    db::Params params;
    if (!outbound_list.trimmed().isEmpty())
        text += QStringLiteral(R"( where "eidhpar"."Aa" in (%1))").arg(code_marks(outbound_list, params));
    return {text + QStringLiteral(R"( order by "eidhpar"."Tameio", 2)"), params};
}

Statement users() {
    return plain(QStringLiteral(R"(select * from "xrhstes")"));
}

Statement units() {
    return plain(QStringLiteral(R"(select * from "monades")"));
}

// Names and marks grow together, so their numbers agree; the values must come in the same order
// and number as the columns, which is not checked here.
Statement insert_row(const QString& table, const QStringList& columns, const db::Params& values) {
    QStringList names, marks;
    for (const QString& c : columns) {
        names << u'"' + c + u'"';
        marks << QStringLiteral("?");
    }
    return {
        QStringLiteral(R"(insert into "%1" (%2) values (%3))").arg(table, names.join(", "), marks.join(", ")),
        values};
}

// The table is built once, on first use. A name it does not hold gives an empty list, so
// check_columns accepts such a table whatever its columns.
QStringList required_columns(const QString& table) {
    static const QHash<QString, QStringList> columns{
        {"pvlhseis",
         {"Aa",         "Seira",      "Ariumospar", "Hmeromhnia",     "Parastatiko",      "Kvdikospelath",
          "Plhrvmh",    "Sxetika",    "Vra",        "Pinakida",       "Paradosh",         "Tropos",
          "Skopos",     "Sxolio",     "Apostolh",   "Fortvsh",        "Xrhsths",          "Sxetiko",
          "ypografh",   "synolofpa_", "synolonpe_", "synolo_",        "synoloposothtas_", "ogkos_syn",
          "embado_syn", "baros_syn",  "ajia_syn",   "synolikopososto"}},
        {"grammes",
         {"Aa", "Aapar", "Eidos", "Monada", "Posothta", "Timh", "Ekptvsh", "PerigrafhEidoys", "KvdikosEidoys",
          "order", "fpa_", "monada_"}},
        {"kinhseis",
         {"Grammh", "Uesh", "Sxetiko", "Baros", "Embado", "Ogkos", "Merida", "Stixos", "Ajia", "Y", "P", "B",
          "aapar", "Enarjh", "Lhjh", "monada", "posothta", "measureunit", "quantity"}},
        {"xrhstes", {"Aa", "Onoma", "Kvdikos"}},
        {"eidhpar", {"Aa", "Parastatiko", "Tameio", "Seira", "Ariumos"}},
        {"monades", {"Aa", "Monades"}},
    };
    return columns.value(table);
}

void check_columns(db::Connection& connection, const QString& table) {
    const QStringList present = connection.tableColumns(table);
    for (const QString& column : required_columns(table)) {
        // The comparison is case-sensitive, as the quoted names in the statements are: "aapar"
        // does not stand in for "Aapar".
        if (!present.contains(column))
            throw db::Error(QStringLiteral("table %1 has no column %2").arg(table, column).toStdString());
    }
}

}  // namespace park::statements
