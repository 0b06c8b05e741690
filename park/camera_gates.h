#pragma once
// The cars the cameras see at each gate, shared by the program's pages: a camera's post adds a
// car (or updates the car it saw a moment ago), and each kiosk page of the gate takes the cars
// in turn on its tick.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace park {

struct GateRead {
    std::uint64_t car = 0;      // one car at the gate: its repeated reads share it
    int version = 0;            // grows with every read of the car
    QString camera, direction;  // the camera's id and its direction (in/out)
    QString plate;              // as read, before the kiosk's folding
    double confidence = -1;
    QStringList candidates;
    QByteArray thumbnail;      // a small JPEG of the picture; empty without
    QDateTime time;            // when the camera saw it (the arrival when it did not say)
    std::int64_t read_id = 0;  // its row among the kept reads; 0 while it has none
    std::chrono::steady_clock::time_point arrived{};
};

class CameraGates {
  public:
    using Clock = std::chrono::steady_clock;
    static CameraGates& shared();

    // Adds the read to the gate: a read of the same camera within the window whose plate is the
    // same or differs by a character or two (a camera's NEW/UPDATE of one car) updates that car.
    // Returns the car as kept.
    GateRead post(const QString& gate, GateRead read, std::chrono::seconds repeatWindow);
    // The oldest car of the gate after `after`; nullopt when none waits.
    std::optional<GateRead> next(const QString& gate, std::uint64_t after) const;
    // The car as it stands now (its latest read); nullopt once it has gone from the gate's list.
    std::optional<GateRead> car(const QString& gate, std::uint64_t car) const;
    // The row the car's reads are kept in, once written.
    void set_read_id(const QString& gate, std::uint64_t car, std::int64_t readId);
    void clear();  // tests

    // Cars kept per gate, and for how long: a page that was busy for longer sees only these.
    static constexpr std::size_t kCarsKept = 16;
    static constexpr std::chrono::minutes kKeptFor{10};

  private:
    mutable std::mutex mutex_;
    std::map<QString, std::deque<GateRead>> gates_;
    std::uint64_t lastCar_ = 0;
};

}  // namespace park
