#pragma once
// How one document names another in its texts (a check-out names the entry it ends, a
// cancellation the sale it cancels): the type's abbreviation, the series and the number.

#include <QString>

#include <cstdint>

namespace park {

// The abbreviation of a document type's title: the first letter of each word; a title of fewer
// than three words adds the two characters after its last word's first, as far as they go.
QString perigrafhsxetikou(const QString& title);
// Abbreviation, blank, series, "#", number.
QString document_reference(const QString& title, const QString& series, int64_t number);

}  // namespace park
