#pragma once
// The data object of one browser session: empty; it lives and ends with the session.

#include <QObject>

namespace host {

class TIWUserSession : public QObject {
    Q_OBJECT
  public:
    TIWUserSession() = default;
};

}  // namespace host
