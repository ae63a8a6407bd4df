#pragma once
#include <QString>
#include <openssl/ssl.h>

namespace store {
struct CertificateFiles {
    QString caCert; // what the tills trust (server-ca.pem in the till folder)
    QString caKey;
    QString cert; // the server's certificate for 127.0.0.1, signed by the CA
    QString key;
};
// The CA and the server's certificate and keys, made once; later starts reuse them. Keys are
// written 0600. Throws std::runtime_error on failure.
void ensureCertificate(const CertificateFiles& files);
// TLS 1.2 or newer with forward secrecy only (ECDHE key exchange). False on failure.
bool secureContext(SSL_CTX* ctx);
} // namespace store
