/*
 * Builds a TLS server configuration from a PEM certificate and key, trying the key as EC first and
 * then RSA. It gives nothing when either file cannot be opened or no key parses.
 */
#include "tls_server_config.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace zema::test {

std::optional<QSslConfiguration> tlsServerConfig(const QString& certFile, const QString& keyFile) {
    QFile cert(certFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return std::nullopt;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
    const QByteArray pem = key.readAll();
    for (QSsl::KeyAlgorithm a : {QSsl::Ec, QSsl::Rsa}) {
        const QSslKey k(pem, a, QSsl::Pem);
        if (!k.isNull()) {
            conf.setPrivateKey(k);
            break;
        }
    }
    if (conf.privateKey().isNull()) return std::nullopt;
    // Clients are not asked for a certificate of their own.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    return conf;
}

} // namespace zema::test
