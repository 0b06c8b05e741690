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

    void setDeviceNames(QStringList names) { names_ = std::move(names); }
    void failOpen(int device_id, const LineFailure& failure) { failures_.insert(device_id, failure); }
    void clearFailures() { failures_.clear(); }

    bool isOpen() const { return openDevice_ >= 0; }
    int openDevice() const { return openDevice_; }
    int openCount() const { return openCount_; }
    int closeCount() const { return closeCount_; }
    unsigned lastPrivileges() const { return privileges_; }

    void ring(quint32 call) { emit offered(call); }
    void identifyCaller(quint32 call, const PartyId& party) { emit callerIdentified(call, party); }
    void identifyConnected(quint32 call, const PartyId& party) { emit connectedIdentified(call, party); }
    void hangUp(quint32 call) { emit callEnded(call); }

    QStringList deviceNames() override { return names_; }
    LineFailure open(int device_id, unsigned privileges) override;
    void close() override;

  private:
    QStringList names_;
    QHash<int, LineFailure> failures_;
    int openDevice_ = -1;
    int openCount_ = 0;
    int closeCount_ = 0;
    unsigned privileges_ = 0;
};

}  // namespace line
