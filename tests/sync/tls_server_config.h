#pragma once
// The TLS side of the tests' own small servers: the store server's certificate and key.
#include <QSslConfiguration>
#include <optional>

namespace zema::test {

// A server configuration from a PEM certificate and key (RSA or EC), clients not asked for one;
// nothing when either file cannot be read.
std::optional<QSslConfiguration> tlsServerConfig(const QString& certFile, const QString& keyFile);

} // namespace zema::test
