#pragma once
#include <QString>

namespace store {
// A self-signed certificate for 127.0.0.1 and its key, made once; later starts reuse them.
// Throws std::runtime_error on failure.
void ensureCertificate(const QString& certPath, const QString& keyPath);
} // namespace store
