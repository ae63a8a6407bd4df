#include "cert.h"

#include <QFile>
#include <cstdio>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension failed");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A secret file is created with mode 0600, never readable by others for a moment.
void writePem(const QString& path, bool secret, const std::function<int(FILE*)>& write) {
    const QByteArray p = QFile::encodeName(path);
    ::unlink(p.constData());
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    const int ok = write(f);
    if (std::fclose(f) != 0 || ok != 1) throw std::runtime_error("cannot write " + path.toStdString());
}

Cert newCert(EVP_PKEY* key, const char* commonName, int days) {
    Cert cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zema demo store"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    return cert;
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("key generation failed");
    return key;
}
} // namespace

bool secureContext(SSL_CTX* ctx) {
    if (!ctx || SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) return false;
    // TLS 1.3's suites all have forward secrecy; for 1.2 only ECDHE with AEAD ciphers.
    if (SSL_CTX_set_cipher_list(ctx, "ECDHE+AESGCM:ECDHE+CHACHA20") != 1) return false;
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    return true;
}

void ensureCertificate(const CertificateFiles& files) {
    if (QFile::exists(files.caCert) && QFile::exists(files.cert) && QFile::exists(files.key)) return;
    // A private CA (it signs, never serves) and the server's own certificate it signs. A folder
    // from before held one self-signed certificate that was both: all of it is made anew.
    Key caKey = newKey();
    Cert ca = newCert(caKey.get(), "Zema demo store CA", 10 * 365);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");

    Key key = newKey();
    Cert leaf = newCert(key.get(), "127.0.0.1", 825);
    X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
    addExt(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExt(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExt(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExt(leaf.get(), ca.get(), NID_subject_key_identifier, "hash");
    addExt(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid");
    addExt(leaf.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    if (X509_sign(leaf.get(), caKey.get(), EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");

    writePem(files.caKey, true, [&](FILE* f) {
        return PEM_write_PrivateKey(f, caKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    writePem(files.key, true,
             [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    writePem(files.cert, false, [&](FILE* f) { return PEM_write_X509(f, leaf.get()); });
    // Last: its presence says the set is complete.
    writePem(files.caCert, false, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
}

} // namespace store
