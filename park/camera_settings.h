#pragma once
// The installation's plate cameras (cameras.ini beside the program): which cameras may post
// reads, the gate each one feeds, and how reads and their pictures are kept. No file, no camera.

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace park {

struct CameraConfig {
    QString id;         // the last part of its address: /$/camera/<id>
    QString direction;  // "in" or "out"
    QString gate;       // the gate whose pages it feeds
    QString secret;     // what it must send in its Authorization header
};

struct CameraSettings {
    std::vector<CameraConfig> cameras;
    std::map<QString, QStringList> gate_addresses;  // gate -> browser addresses of its tablets
    double low_confidence = 0.80;                   // reads below it are shown for checking
    int repeat_seconds = 20;                        // a read of the same car within this time updates it
    int reads_per_minute = 120;                     // per camera; more are refused
    int picture_days = 7;                           // pictures are personal data: kept this many days
    int picture_megabytes = 200;                    // and within this size in all

    const CameraConfig* camera(const QString& id) const;
    bool has_gate(const QString& gate) const;
};

// Reads the file; a missing file gives no cameras. A camera section without a gate, a secret or
// with a direction other than in/out is left out (and named in `problems`).
CameraSettings read_camera_settings(const QString& file, QStringList* problems = nullptr);

// The gate of a kiosk page: "gate=<name>" in its start address, else its browser address listed
// under a gate; empty when neither names a configured gate.
QString gate_of_page(const CameraSettings& settings, const QString& startQuery, const QString& address);

}  // namespace park
