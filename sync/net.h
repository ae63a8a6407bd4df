#pragma once
// What every HTTP exchange shares: the built-in server address, TLS set-up and the
// synchronous wait that keeps the UI thread serving events.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace zema {

// The built-in base address, ending in "/zema_pc/".
QString serverBaseUrl();
// Tests point the programs at a server on 127.0.0.1; empty restores the built-in address.
void setServerBaseUrlForTesting(const QString& url);

// System CAs plus server-ca.pem from the programs' folder when present. TLS errors are never ignored.
QSslConfiguration tlsConfiguration();
// A request with the TLS configuration, redirect policy (15 at most), "Connection: close" and
// HTTP/1.1 only (never HTTP/2).
QNetworkRequest makeRequest(const QString& url, int timeoutMs);

struct HttpResult {
    bool answered = false; // a response arrived (any HTTP status)
    bool timedOut = false;
    int status = 0;
    QByteArray body;
    QString errorText; // transport failure text
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QSslError> sslErrors; // why the server's certificate was refused
};

// Why the server was not reached, so a shop can tell an untrusted certificate from a server
// that is down.
enum class Unreached {
    None,
    NoNetwork,          // the machine reports no network at all
    Untrusted,          // no server-ca.pem, or not the one that signed the server's certificate
    NameMismatch,       // the certificate does not carry the name or address of the server address
    CertificateRefused, // any other fault of the certificate (expired, ...)
    HostNotFound,       // the server's name does not resolve
    NoAnswer,           // refused, timed out, closed: nobody answered
};
Unreached unreachedReason(const HttpResult& result);
// The line a message adds under its own text, e.g. "Sertifikat server tidak dipercaya ...".
QString unreachedText(Unreached why);

struct Reachability {
    bool answered = false;
    Unreached why = Unreached::None;
};
Reachability checkReachability(const QString& address);

// Connected-state query, then one GET of the address: true when the server answered.
bool internetAvailable(const QString& address);

// Waits for the reply in a nested event loop (timers and clicks go on) and collects it.
// The reply is deleted afterwards.
HttpResult waitForReply(QNetworkReply* reply, int timeoutMs);
HttpResult httpGet(const QString& url, int timeoutMs);

} // namespace zema
