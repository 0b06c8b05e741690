#pragma once
// settings.ini's [Https] section: whether the kiosk's server speaks HTTPS, with which certificate,
// and whether it still serves plain HTTP. Read without writing: a settings file that names nothing
// keeps the server as it was, plain HTTP only.

#include <QString>

namespace park {

//   enabled      1: HTTPS on the kiosk's port beside plain HTTP; default 0
//   certificate  the certificate (PEM, chain after it); a path of its own or from the base folder;
//                empty: the program makes its own in the base folder's https/ on first start
//   key          its private key (PEM); named with the certificate or not at all
//   plain_http   0: plain HTTP is refused (a page's plain address is sent to https); default 1
struct HttpsSettings {
    bool enabled = false;
    QString certificate;
    QString key;
    bool plain_http = true;
    QString own_folder;  // where the program keeps a certificate of its own
};

// Throws ConversionError naming the file and key for a value that cannot be read, a certificate
// without its key or the other way round, and plain HTTP refused while HTTPS is off.
HttpsSettings read_https_settings(const QString& settings_file, const QString& base_folder);

}  // namespace park
