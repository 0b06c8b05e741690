#pragma once
// The statements of the office page. It only reads: every value is a bound parameter, the
// settings' code lists included (read as whole numbers first).

#include "platform/db/database.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace office::statements {

// The whole numbers of a settings code list ("95" or "95,96"); throws ConversionError for
// anything else, naming the key.
std::vector<int> codes(const QString& list, const QString& key);

// Every document dated on the day, whatever its type, oldest first: "Aa", "Parastatiko",
// "Plhrvmh", "Xrhsths", "synolo_", "sale_payment", the payment method of the document it closed
// (the sale a cancellation cancelled), and "reverses", 1 when the document closed one that carries
// an amount (a reversal) and 0 otherwise.
db::Statement day_documents(const QDate& day);
// Subscriptions valid at some moment of the day: "Pinakida", "Enarjh", "Lhjh".
db::Statement subscriptions_on(int subscription_type, const QDate& day);
// Document types, payment methods and users with their names: "Aa" and "name".
db::Statement type_names();
db::Statement payment_names();
db::Statement user_names();

}  // namespace office::statements
