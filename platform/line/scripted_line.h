#pragma once
// A line backend that tests script: devices, failing opens and calls on demand.

#include "platform/line/line_driver.h"

#include <QHash>

namespace line {

// A backend that tests drive: its devices, which opens fail, and the calls it reports are set by
// the caller. Signals are emitted directly, as a real backend would from its event loop.
class ScriptedLineDriver : public LineDriver {
    Q_OBJECT
  public:
    explicit ScriptedLineDriver(QStringList names, QObject* parent = nullptr);

    void set_device_names(QStringList names) { names_ = std::move(names); }
    void fail_open(int device_id, LineFailure failure) { failures_.insert(device_id, std::move(failure)); }
    void clear_failures() { failures_.clear(); }

    bool is_open() const { return open_device_ >= 0; }
    int open_device() const { return open_device_; }
    int open_count() const { return open_count_; }
    int close_count() const { return close_count_; }
    unsigned last_privileges() const { return privileges_; }

    void ring(quint32 call) { emit offered(call); }
    void identify_caller(quint32 call, const PartyId& party) { emit caller_identified(call, party); }
    void identify_connected(quint32 call, const PartyId& party) { emit connected_identified(call, party); }
    void hang_up(quint32 call) { emit call_ended(call); }

    QStringList device_names() override { return names_; }
    LineFailure open(int device_id, unsigned privileges) override;
    void close() override;

  private:
    QStringList names_;
    QHash<int, LineFailure> failures_;
    int open_device_ = -1;
    int open_count_ = 0;
    int close_count_ = 0;
    unsigned privileges_ = 0;
};

}  // namespace line
