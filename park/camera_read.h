#pragma once
// A plate read as cameras and recognition services post it: a recognition service's JSON
// webhook, the same JSON beside its picture as multipart/form-data, or an IP camera's XML ANPR
// event pushed as multipart with its pictures. One plate per read: the best the sender offers.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace park {

struct CameraRead {
    QString plate;           // as the sender read it; empty: the sender saw no plate
    double confidence = -1;  // 0..1; negative when the sender gives none
    QDateTime time;          // when the sender saw the car; invalid when not given
    QString direction;       // the sender's own word for it, when it gives one
    QStringList candidates;  // other readings, best first
    QString sender_camera;   // the sender's own name for its camera
    QByteArray picture;      // the picture of the car (JPEG or PNG); empty without
};

// A body that is none of the shapes, or one of them broken.
struct BadCameraRead : std::runtime_error {
    using std::runtime_error::runtime_error;
};

CameraRead parse_camera_read(const std::string& body, const std::string& contentType);

}  // namespace park
