#pragma once
// The takings of a day from its documents: counts and totals per document type, payment method
// and user, with cancellations shown on their own and netted out of the sales.

#include <QString>

#include <vector>

namespace office {

// One document of the day as the takings see it.
struct TakingsDocument {
    int type = 0;      // `Parastatiko`
    int payment = 0;   // `Plhrvmh`; for a cancellation, that of the sale it cancelled; 0: none
    int user = 0;      // `Xrhsths`; 0: none
    double total = 0;  // `synolo_`, as written
    bool cancellation = false;
};

// One line of the takings: a group (a type, a payment method, a user, or the whole day).
struct TakingsLine {
    int key = 0;
    int documents = 0;
    double sales = 0;          // totals of the documents that are not cancellations
    double cancellations = 0;  // totals of the cancellation documents
    double net() const { return sales - cancellations; }
};

struct Takings {
    TakingsLine day;
    std::vector<TakingsLine> by_type, by_payment, by_user;  // each ordered by key
};

Takings sum_takings(const std::vector<TakingsDocument>& documents);

}  // namespace office
