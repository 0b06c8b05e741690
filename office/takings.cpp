/*
 * Each document is added once to the day's line and once to its group in three maps, by type,
 * payment and user, so one pass yields all the totals. The maps iterate in key order, which gives
 * the returned lines theirs.
 */
#include "office/takings.h"

#include <map>

namespace office {

namespace {

void add(TakingsLine& line, const TakingsDocument& d) {
    ++line.documents;
    (d.cancellation ? line.cancellations : line.sales) += d.total;
}

std::vector<TakingsLine> lines_of(const std::map<int, TakingsLine>& groups) {
    std::vector<TakingsLine> out;
    out.reserve(groups.size());
    for (const auto& [key, line] : groups) out.push_back(line);
    return out;
}

}  // namespace

Takings sum_takings(const std::vector<TakingsDocument>& documents) {
    Takings t;
    std::map<int, TakingsLine> types, payments, users;
    for (const TakingsDocument& d : documents) {
        add(t.day, d);
        for (auto [groups, key] :
             {std::pair{&types, d.type}, std::pair{&payments, d.payment}, std::pair{&users, d.user}}) {
            // The first use of a key creates a zeroed line, so documents with key 0 (no payment or
            // no user) gather in a line of their own.
            TakingsLine& line = (*groups)[key];
            line.key = key;
            add(line, d);
        }
    }
    t.by_type = lines_of(types);
    t.by_payment = lines_of(payments);
    t.by_user = lines_of(users);
    return t;
}

}  // namespace office
