#pragma once
// A server's own certificate for HTTPS when nobody named one: a key and a self-signed
// certificate made once and kept in files only the program's account can read.

#include <string>
#include <vector>

namespace web {

struct SelfSignedCertificate {
    std::string certificateFile;  // PEM
    std::string keyFile;          // PEM, owner-only
    bool made = false;            // false: the files were there and still good
    std::string fingerprint;      // SHA-256 of the certificate, "AB:CD:...", for checking on a tablet
};

// Makes the key and the certificate in `folder` (created owner-only) when they are missing, cannot
// be read, do not belong together or the certificate ends within 30 days; otherwise keeps them.
// The certificate names `names` (host names and addresses; addresses are told apart by their form)
// and may also be trusted as its own authority, as tablets that install it need. Throws
// std::runtime_error naming what failed.
SelfSignedCertificate ensureSelfSignedCertificate(const std::string& folder, const std::string& commonName,
                                                  const std::vector<std::string>& names);

}  // namespace web
