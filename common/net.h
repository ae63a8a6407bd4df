#pragma once
// What every HTTP exchange shares: the built-in server address, TLS set-up and the
// synchronous wait that keeps the UI thread serving events.
#include <QByteArray>
#include <QNetworkRequest>
#include <QSslConfiguration>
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
};

// Connected-state query, then one GET of the address: true when the server answered.
bool internetAvailable(const QString& address);

// Waits for the reply in a nested event loop (timers and clicks go on) and collects it.
// The reply is deleted afterwards.
HttpResult waitForReply(QNetworkReply* reply, int timeoutMs);
HttpResult httpGet(const QString& url, int timeoutMs);

} // namespace zema
