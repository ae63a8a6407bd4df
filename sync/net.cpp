/*
 * Builds the HTTP requests that reach the server, waits for them, and turns a failure into a
 * reason for being unreachable. makeRequest sets the TLS, redirect and time-out options.
 * guardReply, wired in by waitForReply, lets a redirect go on only to the same server and aborts a
 * reply that grows too large, leaving its reason in a reply property. waitForReply runs a local
 * event loop until the reply finishes or a backstop timer aborts it, then fills an HttpResult.
 * checkReachability combines the platform's network state with one GET.
 */
#include "net.h"

#include "common/helpers.h"
#include "reply_guard.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>

// The built-in address comes from the build (CMake cache variable ZEMA_SERVER_URL) alone.
#ifndef ZEMA_SERVER_URL
#error "ZEMA_SERVER_URL is not defined"
#endif

namespace zema {

namespace {
QString& baseOverride() {
    static QString url;
    return url;
}
} // namespace

// An empty override means the built-in address, so setServerBaseUrlForTesting("") returns to it.
QString serverBaseUrl() { return baseOverride().isEmpty() ? QStringLiteral(ZEMA_SERVER_URL) : baseOverride(); }

void setServerBaseUrlForTesting(const QString& url) { baseOverride() = url; }

QSslConfiguration tlsConfiguration() {
    // server-ca.pem is added to the default CAs, not put in their place; a missing or empty file
    // leaves the defaults alone.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const QString ca = appFolder() + QStringLiteral("server-ca.pem");
    if (QFile::exists(ca)) {
        const auto certs = QSslCertificate::fromPath(ca, QSsl::Pem);
        if (!certs.isEmpty()) conf.addCaCertificates(certs);
    }
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return conf;
}

QNetworkRequest makeRequest(const QString& url, int timeoutMs) {
    QNetworkRequest req{QUrl(url)};
    if (req.url().scheme() == QStringLiteral("https")) req.setSslConfiguration(tlsConfiguration());
    // With this policy Qt follows a redirect only after redirectAllowed() is emitted, and
    // guardReply decides that.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    req.setMaximumRedirectsAllowed(15);
    req.setRawHeader("Connection", "close");
    // The server speaks HTTP/1.1; over TLS Qt would offer HTTP/2, which drops "Connection".
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setTransferTimeout(timeoutMs);
    return req;
}

namespace {
const char* const kRefusal = "zemaRefusal";

int portOf(const QUrl& url) { return url.port(url.scheme() == QStringLiteral("https") ? 443 : 80); }

void refuse(QNetworkReply* reply, const QString& why) {
    // The first reason wins: a later refusal of the same reply neither replaces it nor aborts
    // again.
    if (!reply->property(kRefusal).toString().isEmpty()) return;
    reply->setProperty(kRefusal, why);
    reply->abort();
}
} // namespace

void guardReply(QNetworkReply* reply) {
    const QUrl origin = reply->request().url();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl& to) {
        const QUrl target = origin.resolved(to);
        if (target.scheme() == origin.scheme() && target.host() == origin.host() && portOf(target) == portOf(origin))
            emit reply->redirectAllowed();
        else refuse(reply, QStringLiteral("Redirect to another server refused (%1)").arg(target.host()));
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // total is -1 when the size is unknown, so a reply without a length is stopped by received
        // alone.
        if (received > kMaxReplyBytes || total > kMaxReplyBytes) refuse(reply, QStringLiteral("Reply too large"));
    });
}

QString refusalOf(const QNetworkReply* reply) { return reply->property(kRefusal).toString(); }

HttpResult waitForReply(QNetworkReply* reply, int timeoutMs) {
    HttpResult result;
    QPointer<QNetworkReply> guard(reply);
    guardReply(reply);
    // The sslErrors handler writes into result by reference; tying it to scope disconnects it
    // before result goes out of scope.
    QObject scope; // the collection ends with this function
    QObject::connect(reply, &QNetworkReply::sslErrors, &scope,
                     [&result](const QList<QSslError>& errors) { result.sslErrors += errors; });
    // An already finished reply skips the loop and is read at once.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            // The reply may have been deleted while the loop ran, hence the guard.
            if (guard) guard->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs + 1000); // backstop behind the transfer's own idle time-out
        loop.exec(QEventLoop::AllEvents);
    }
    // The reply is gone, so it is neither read nor scheduled for deletion.
    if (!guard) {
        result.errorText = QStringLiteral("Request was deleted");
        return result;
    }
    // A refused reply reports only its reason; its status and body are not read.
    if (const QString refused = refusalOf(reply); !refused.isEmpty()) {
        result.errorText = refused;
        reply->deleteLater();
        return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    result.body = reply->readAll();
    const auto err = reply->error();
    result.error = err;
    // An HTTP error status still means the server answered.
    result.answered = status.isValid() && err != QNetworkReply::OperationCanceledError;
    if (err == QNetworkReply::OperationCanceledError) {
        // The transfer's idle time-out and our backstop both end here; a caller that stops a
        // transfer on purpose keeps its own flag.
        result.timedOut = true;
        result.errorText = QStringLiteral("Connection timed out");
    } else if (err != QNetworkReply::NoError && !status.isValid()) {
        result.errorText = reply->errorString();
    }
    reply->deleteLater();
    return result;
}

HttpResult httpGet(const QString& url, int timeoutMs) {
    // The manager lives only for this call, and waitForReply has finished before it goes.
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(makeRequest(url, timeoutMs));
    return waitForReply(reply, timeoutMs);
}

Unreached unreachedReason(const HttpResult& result) {
    if (result.answered) return Unreached::None;
    bool untrusted = false, mismatch = false;
    // Every error is scanned before choosing; for example, SelfSignedCertificate together with
    // HostNameMismatch gives Untrusted.
    for (const QSslError& e : result.sslErrors) {
        switch (e.error()) {
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected: untrusted = true; break;
        case QSslError::HostNameMismatch: mismatch = true; break;
        default: break;
        }
    }
    // An untrusted certificate names whatever it likes: trust is the first thing to mend.
    if (untrusted) return Unreached::Untrusted;
    if (mismatch) return Unreached::NameMismatch;
    // Any other SSL error, or a failed handshake without one, is a refused certificate.
    if (!result.sslErrors.isEmpty() || result.error == QNetworkReply::SslHandshakeFailedError)
        return Unreached::CertificateRefused;
    if (result.error == QNetworkReply::HostNotFoundError) return Unreached::HostNotFound;
    // Everything else, such as a time-out or a refused connection, counts as no answer.
    return Unreached::NoAnswer;
}

QString unreachedText(Unreached why) {
    switch (why) {
    case Unreached::None: return QString();
    case Unreached::NoNetwork: return QStringLiteral("Komputer ini tidak terhubung ke jaringan");
    case Unreached::Untrusted:
        return QStringLiteral(
            "Sertifikat server tidak dipercaya (server-ca.pem tidak ada atau bukan milik server ini)");
    case Unreached::NameMismatch: return QStringLiteral("Nama server tidak cocok dengan sertifikatnya");
    case Unreached::CertificateRefused: return QStringLiteral("Sertifikat server ditolak");
    case Unreached::HostNotFound: return QStringLiteral("Nama server tidak ditemukan");
    case Unreached::NoAnswer: return QStringLiteral("Server tidak menjawab");
    }
    // Reached only for a value outside the enum.
    return QString();
}

Reachability checkReachability(const QString& address) {
    // Where no backend can be loaded (no NetworkManager, as on CI) the state is unknown:
    // count it as connected and let the GET decide.
    static const bool haveBackend = QNetworkInformation::loadDefaultBackend();
    if (haveBackend) {
        if (QNetworkInformation* info = QNetworkInformation::instance()) {
            // Only a definite Disconnected skips the GET; any other state still tries the server.
            if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
                return {false, Unreached::NoNetwork};
        }
    }
    // The backstop in waitForReply ends this wait after at most 61 s.
    const HttpResult r = httpGet(address, 60000);
    return {r.answered, unreachedReason(r)};
}

bool internetAvailable(const QString& address) { return checkReachability(address).answered; }

} // namespace zema
