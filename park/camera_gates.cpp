/*
 * Holds a short list of recent cars for each gate, in memory and under one mutex. post() either
 * updates a listed car in place or appends a new one with the next number. Readers get copies:
 * next() walks forward by car number, and car() fetches one again so that a changed version shows
 * a newer read.
 */
#include "park/camera_gates.h"

#include "park/plate_key.h"

#include <algorithm>
#include <array>

namespace park {

namespace {

// Edits between two short texts (plates are a handful of characters; longer ones are far apart).
int distance(const QString& a, const QString& b) {
    // Returning 24 for longer texts puts them far beyond the two edits post() accepts.
    constexpr qsizetype kLongest = 24;
    if (a.size() > kLongest || b.size() > kLongest) return int(kLongest);
    std::array<int, kLongest + 1> row{};
    for (qsizetype j = 0; j <= b.size(); ++j) row[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // One row serves the whole edit table; diagonal keeps the value from the row above that is
        // about to be overwritten. "ABC123" and "ABD123" give 1.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            row[std::size_t(j)] =
                std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[std::size_t(b.size())];
}

}  // namespace

CameraGates& CameraGates::shared() {
    static CameraGates gates;
    return gates;
}

GateRead CameraGates::post(const QString& gate, GateRead read, std::chrono::seconds repeatWindow) {
    std::lock_guard lock(mutex_);
    std::deque<GateRead>& cars = gates_[gate];
    while (!cars.empty() && read.arrived - cars.front().arrived > kKeptFor) cars.pop_front();
    const QString key = plate_key(read.plate);
    for (auto it = cars.rbegin(); it != cars.rend(); ++it) {
        if (read.arrived - it->arrived > repeatWindow) break;
        const QString seen = plate_key(it->plate);
        // An equal key joins the car whichever camera read it; a near miss counts only from the
        // same camera.
        const bool same = seen == key || (it->camera == read.camera && distance(seen, key) <= 2);
        if (!same) continue;
        read.car = it->car;
        read.version = it->version + 1;
        // A picture-less update keeps the car's picture.
        if (read.thumbnail.isEmpty()) read.thumbnail = it->thumbnail;
        // Carries the row over, so the repeat is kept under the car's existing one.
        read.read_id = it->read_id;
        *it = read;
        return read;
    }
    // Numbers start at 1 and run across all gates, so next() with 0 means from the beginning and a
    // gate's own numbers may have gaps.
    read.car = ++lastCar_;
    read.version = 1;
    cars.push_back(read);
    while (cars.size() > kCarsKept) cars.pop_front();
    return read;
}

std::optional<GateRead> CameraGates::next(const QString& gate, std::uint64_t after) const {
    std::lock_guard lock(mutex_);
    const auto found = gates_.find(gate);
    if (found == gates_.end()) return std::nullopt;
    // Age is checked here too, because old cars are dropped only when the gate gets a post.
    const auto now = Clock::now();
    for (const GateRead& r : found->second)
        if (r.car > after && now - r.arrived <= kKeptFor) return r;
    return std::nullopt;
}

std::optional<GateRead> CameraGates::car(const QString& gate, std::uint64_t car) const {
    std::lock_guard lock(mutex_);
    const auto found = gates_.find(gate);
    if (found == gates_.end()) return std::nullopt;
    for (const GateRead& r : found->second)
        if (r.car == car) return r;
    return std::nullopt;
}

// Leaves the version alone, so pages do not take the new row id for a new read.
void CameraGates::set_read_id(const QString& gate, std::uint64_t car, std::int64_t readId) {
    std::lock_guard lock(mutex_);
    const auto found = gates_.find(gate);
    if (found == gates_.end()) return;
    for (GateRead& r : found->second)
        if (r.car == car) r.read_id = readId;
}

// lastCar_ goes on counting, so old numbers are not reused.
void CameraGates::clear() {
    std::lock_guard lock(mutex_);
    gates_.clear();
}

}  // namespace park
