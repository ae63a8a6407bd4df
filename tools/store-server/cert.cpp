/*
 * Creates and reuses the server's TLS material: a private CA, and a server certificate that the CA
 * signs for a set of host names and addresses. ensureCertificate reads what is already on disk. It
 * keeps everything when the stored certificate carries exactly the wanted names. When only the
 * names differ, it reuses the CA to sign a fresh server key and certificate. Otherwise it makes a
 * new CA as well. newKey, newCert and addExt build the pieces, writePem puts each PEM file on disk
 * with its mode, and certificateNames reads the names back for the comparison; secureContext
 * separately narrows an OpenSSL server context.
 */
#include "cert.h"

#include <QFile>
#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Builds one extension from OpenSSL's text form and appends it to the certificate. The context
// names both issuer and subject so that values such as "hash" and "keyid" can be computed from
// their keys; with no config database, the text cannot refer to config sections.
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
    // Unlinking first lets O_EXCL create a new file with the requested mode instead of keeping an
    // existing file's mode, and O_EXCL fails if anything, a symlink included, is at the path by
    // then. The process umask can still narrow the mode.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    // The callback follows the PEM_write_* convention of returning 1 on success; a failing fclose
    // counts as a failure too, because buffered data is only flushed there.
    const int ok = write(f);
    if (std::fclose(f) != 0 || ok != 1) throw std::runtime_error("cannot write " + path.toStdString());
}

// Fills in the version, a random serial, validity, public key and subject; issuer, extensions and
// signature are left to the caller. Version value 2 means X.509 v3, which extensions need.
Cert newCert(EVP_PKEY* key, const char* commonName, int days) {
    Cert cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 16 random bytes a positive integer once DER-encoded.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from an hour back, so a client whose clock runs a little behind does not see the
    // certificate as not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Computed in long: 825 days gives 71,280,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zema demo store"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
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
    // Server preference makes the server's cipher order win over the client's; refusing
    // renegotiation keeps a handshake from being restarted on an open connection.
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    return true;
}

QStringList certificateNames(const QString& certFile) {
    QStringList names;
    FILE* f = std::fopen(QFile::encodeName(certFile).constData(), "rb");
    if (!f) return names;
    Cert cert(PEM_read_X509(f, nullptr, nullptr, nullptr), X509_free);
    std::fclose(f);
    if (!cert) return names;
    auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr));
    if (!general) return names;
    for (int i = 0; i < sk_GENERAL_NAME_num(general); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(general, i);
        if (g->type == GEN_DNS) {
            names << QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.dNSName)),
                                         ASN1_STRING_length(g->d.dNSName));
        } else if (g->type == GEN_IPADD) {
            const int n = ASN1_STRING_length(g->d.iPAddress);
            char text[INET6_ADDRSTRLEN] = {};
            if ((n == 4 || n == 16) &&
                ::inet_ntop(n == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(g->d.iPAddress), text, sizeof text))
                names << QString::fromLatin1(text);
        }
    }
    GENERAL_NAMES_free(general);
    return names;
}

void ensureCertificate(const CertificateFiles& files, const QStringList& names) {
    if (names.isEmpty()) throw std::runtime_error("the certificate needs a name");
    Key caKey(nullptr, EVP_PKEY_free);
    Cert ca(nullptr, X509_free);
    if (QFile::exists(files.caCert) && QFile::exists(files.caKey)) {
        if (QFile::exists(files.cert) && QFile::exists(files.key)) {
            // QStringList equality depends on order, so both lists are sorted. Only want needs
            // deduplicating, since a certificate written below already carries each name once.
            QStringList have = certificateNames(files.cert), want = names;
            have.sort();
            want.sort();
            want.removeDuplicates();
            if (have == want) return;
        }
        // New names: a new certificate from the same CA, which the tills already trust.
        FILE* f = std::fopen(QFile::encodeName(files.caCert).constData(), "rb");
        // If either CA file cannot be read or parsed, its pointer stays null and a whole new set
        // is made below, replacing the old CA.
        if (f) {
            ca.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
            std::fclose(f);
        }
        f = std::fopen(QFile::encodeName(files.caKey).constData(), "rb");
        if (f) {
            caKey.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
            std::fclose(f);
        }
    }
    const bool newCa = !ca || !caKey;
    if (newCa) {
        // A private CA (it signs, never serves) and the server's own certificate it signs. A
        // folder from before held one self-signed certificate that was both: all of it is made anew.
        caKey = newKey();
        ca = newCert(caKey.get(), "Zema demo store CA", 10 * 365);
        X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
        // pathlen:0 lets this CA sign end certificates only, never another CA.
        addExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
        if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");
    }

    QStringList alt;
    for (const QString& n : names) {
        unsigned char buf[16];
        const QByteArray text = n.toLatin1();
        const bool ip =
            ::inet_pton(AF_INET, text.constData(), buf) == 1 || ::inet_pton(AF_INET6, text.constData(), buf) == 1;
        alt << (ip ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + n;
    }
    alt.removeDuplicates();
    Key key = newKey();
    // The first name becomes the common name, cut to 64 bytes, the longest a common name may be.
    Cert leaf = newCert(key.get(), names.first().toLatin1().left(64).constData(), 825);
    X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
    addExt(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExt(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExt(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExt(leaf.get(), ca.get(), NID_subject_key_identifier, "hash");
    addExt(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid");
    addExt(leaf.get(), ca.get(), NID_subject_alt_name, alt.join(u',').toLatin1().constData());
    if (X509_sign(leaf.get(), caKey.get(), EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");

    // Because ca-cert.pem is deleted before anything else is written, an interrupted run leaves no
    // CA certificate. The next start then makes the whole set again rather than pairing old files
    // with new ones.
    if (newCa) {
        // The set is incomplete until ca-cert.pem is written last.
        QFile::remove(files.caCert);
        writePem(files.caKey, true,
                 [&](FILE* f) { return PEM_write_PrivateKey(f, caKey.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    }
    // When the CA is reused, only these two files change, and clients keep trusting the same
    // ca-cert.pem.
    writePem(files.key, true,
             [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    writePem(files.cert, false, [&](FILE* f) { return PEM_write_X509(f, leaf.get()); });
    // Last: its presence says the set is complete.
    if (newCa) writePem(files.caCert, false, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
}

} // namespace store
