#pragma once
// The HTTP client of one kind of exchange. Each kind (login, account detail, each master-data
// kind, change check, upload) owns one, so only a request of the same kind finds it busy.
#include "server_reply.h"

#include "net.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QFile;

namespace zema {

// A transfer that did not complete (no connection, time-out, TLS refused): carries the client's text.
class TransferError : public std::runtime_error {
public:
    explicit TransferError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

using FormFields = std::vector<std::pair<QString, QString>>;

// Field by field, in the given order; "+" and "&" in a value stay data.
QByteArray formBody(const FormFields& fields);

// serverBaseUrl() + "info/check_inet/" answered: the check before every request.
bool serverReachable();
// The same check, with the reason when the server was not reached.
Reachability serverReachability();
// "Gagal melakukan koneksi ke server", and under it why.
QString connectionFailedMessage(Unreached why);

inline constexpr int kRequestTimeoutMs = 60000;
inline constexpr int kServiceDetailTimeoutMs = 10000;

class ServerClient {
public:
    explicit ServerClient(QString endpoint, int timeoutMs = kRequestTimeoutMs);
    ServerClient(const ServerClient&) = delete;
    ServerClient& operator=(const ServerClient&) = delete;

    const QString& endpoint() const { return endpoint_; }
    bool isBusy() const { return busy_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    // Form post and synchronous wait (the UI thread keeps serving events). Any answered body is
    // read as a reply, whatever its HTTP status; a transfer that fails throws TransferError.
    ServerReply post(const FormFields& fields);

private:
    QString endpoint_;
    int timeoutMs_;
    bool busy_ = false;
};

// The ledger file upload: runs in the background, reports progress and its end on the UI thread.
class FileUploader : public QObject {
    Q_OBJECT
public:
    explicit FileUploader(QObject* parent = nullptr);
    ~FileUploader() override;

    bool isBusy() const { return reply_ != nullptr; }
    // Uploads the file as the one part "upload" to "lite/db_upload/?token=" + the token.
    // Returns false when busy or the file cannot be opened.
    bool start(const QString& token, const QString& filePath);
    // Stops the running transfer; finished() follows with an unreadable reply.
    void stop();

    // The address used for a token (percent-encoded, so the token cannot change the query).
    static QString uploadUrl(const QString& token);

signals:
    void progress(qint64 sent, qint64 total);
    // readable() is false when the transfer was stopped or failed; errorText says why.
    void finished(const zema::ServerReply& reply, const QString& errorText);

private:
    void onFinished();
    QNetworkAccessManager* nam_;
    QNetworkReply* reply_ = nullptr;
    QFile* file_ = nullptr;
    bool stopped_ = false;
};

} // namespace zema
