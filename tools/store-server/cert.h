#pragma once
#include <QString>
#include <QStringList>
#include <openssl/ssl.h>

namespace store {
struct CertificateFiles {
    QString caCert; // what the tills trust (server-ca.pem in the till folder)
    QString caKey;
    QString cert; // the server's certificate for its names, signed by the CA
    QString key;
};
// The CA, made once; the server's certificate and key, made again by the same CA whenever the
// names it must carry change, so the tills' server-ca.pem stays valid. A name is a host name or
// an IP address. Keys are written 0600. Throws std::runtime_error on failure.
void ensureCertificate(const CertificateFiles& files, const QStringList& names);
// The names (host names and addresses) the certificate in the PEM file carries.
QStringList certificateNames(const QString& certFile);
// TLS 1.2 or newer with forward secrecy only (ECDHE key exchange). False on failure.
bool secureContext(SSL_CTX* ctx);
} // namespace store
