#include "self_signed_certificate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>

namespace web {

namespace {

struct OpenSslFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(std::FILE* f) const { std::fclose(f); }
};
template <class T>
using Owned = std::unique_ptr<T, OpenSslFree>;

// Long enough to be trusted once per tablet for a good while, short enough for the browsers'
// limit on certificates trusted by hand (825 days).
constexpr long kDaysValid = 825;
constexpr long kRenewDaysBefore = 30;

std::runtime_error failure(const std::string& what) {
    std::string reason;
    if (const unsigned long e = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        reason = std::string(": ") + text;
    }
    ERR_clear_error();
    return std::runtime_error(what + reason);
}

Owned<std::FILE> openForReading(const std::string& file) {
    return Owned<std::FILE>(std::fopen(file.c_str(), "rb"));
}

bool isAddress(const std::string& name) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, name.c_str(), bytes) == 1 || inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

// Host names as a certificate may carry them: letters, digits, dots and hyphens.
bool isHostName(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '.' || c == '-')) return false;
    return true;
}

std::string alternativeNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        std::string entry;
        if (isAddress(name))
            entry = "IP:" + name;
        else if (isHostName(name))
            entry = "DNS:" + name;
        else
            continue;
        if (out.find(entry + ",") != std::string::npos || out.ends_with(entry)) continue;
        if (!out.empty()) out += ',';
        out += entry;
    }
    return out;
}

// The same names as subtrees a certificate signed by this one may name: each host name, each
// address alone (a mask of all ones).
std::string permittedNames(const std::string& alternatives) {
    std::string out;
    std::size_t from = 0;
    while (from < alternatives.size()) {
        std::size_t to = alternatives.find(',', from);
        if (to == std::string::npos) to = alternatives.size();
        std::string entry = alternatives.substr(from, to - from);
        if (entry.starts_with("IP:"))
            entry += entry.find(':', 3) == std::string::npos ? "/255.255.255.255"
                                                             : "/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
        if (!out.empty()) out += ',';
        out += "permitted;" + entry;
        from = to + 1;
    }
    return out;
}

void addExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> extension(X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str()));
    if (!extension || X509_add_ext(cert, extension.get(), -1) != 1)
        throw failure("cannot add the certificate extension " + value);
}

// Writes the bytes into a new file readable by the owner only, then puts it in place: a reader
// never finds half a key, and the key is never readable by others, not even for a moment.
void writeOwnerOnly(const std::string& file, const std::string& bytes) {
    const std::string part = file + ".part";
    ::unlink(part.c_str());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) throw std::runtime_error("cannot write " + part);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    const bool whole = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!whole || ::rename(part.c_str(), file.c_str()) != 0) {
        ::unlink(part.c_str());
        throw std::runtime_error("cannot write " + file);
    }
}

std::string pemOf(const std::function<int(BIO*)>& write, const char* what) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) throw failure(std::string("cannot encode the ") + what);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, std::size_t(size));
}

std::string fingerprintOf(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &size) != 1) throw failure("cannot take the fingerprint");
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        if (i) out += ':';
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xf];
    }
    return out;
}

// The kept pair, when both files read, belong together and the certificate does not end soon.
Owned<X509> keptCertificate(const std::string& certificateFile, const std::string& keyFile) {
    auto certIn = openForReading(certificateFile);
    auto keyIn = openForReading(keyFile);
    if (!certIn || !keyIn) return nullptr;
    Owned<X509> cert(PEM_read_X509(certIn.get(), nullptr, nullptr, nullptr));
    Owned<EVP_PKEY> key(PEM_read_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    std::time_t soon = std::time(nullptr) + kRenewDaysBefore * 24 * 3600;
    if (X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) <= 0) return nullptr;
    return cert;
}

}  // namespace

SelfSignedCertificate ensureSelfSignedCertificate(const std::string& folder, const std::string& commonName,
                                                  const std::vector<std::string>& names) {
    SelfSignedCertificate out;
    out.certificateFile = folder + "/certificate.pem";
    out.keyFile = folder + "/key.pem";
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make the folder " + folder);
    // A folder made earlier by hand is closed to others as well.
    ::chmod(folder.c_str(), S_IRWXU);
    if (auto kept = keptCertificate(out.certificateFile, out.keyFile)) {
        out.fingerprint = fingerprintOf(kept.get());
        return out;
    }

    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (!key) throw failure("cannot make a key");
    Owned<X509> cert(X509_new());
    Owned<BIGNUM> serial(BN_new());
    if (!cert || !serial || X509_set_version(cert.get(), X509_VERSION_3) != 1 ||
        BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        throw failure("cannot start a certificate");
    // An hour back: a tablet whose clock runs a little behind still takes it.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kDaysValid * 24 * 3600) ||
        X509_set_pubkey(cert.get(), key.get()) != 1)
        throw failure("cannot date the certificate");
    X509_NAME* subject = X509_get_subject_name(cert.get());
    if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                   0) != 1 ||
        X509_set_issuer_name(cert.get(), subject) != 1)
        throw failure("cannot name the certificate");
    // Its own authority, so that a tablet can install it as a trusted certificate; it signs no
    // other authority (path length 0) and vouches for no other name (the name constraints below).
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    const std::string alternatives = alternativeNames(names);
    if (!alternatives.empty()) {
        addExtension(cert.get(), NID_subject_alt_name, alternatives);
        // A tablet that trusts it must not trust what its key might sign for another host.
        addExtension(cert.get(), NID_name_constraints, "critical," + permittedNames(alternatives));
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) throw failure("cannot sign the certificate");

    const std::string keyPem = pemOf(
        [&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); },
        "key");
    const std::string certPem =
        pemOf([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }, "certificate");
    writeOwnerOnly(out.keyFile, keyPem);
    writeOwnerOnly(out.certificateFile, certPem);
    out.made = true;
    out.fingerprint = fingerprintOf(cert.get());
    return out;
}

}  // namespace web
