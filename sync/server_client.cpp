/*
 * Sends form posts and file uploads to the server. ServerClient::post encodes the fields with
 * formBody, posts them through a manager made for that one call and blocks in waitForReply; a
 * transport failure becomes a TransferError, and any answered body becomes a ServerReply.
 * FileUploader streams a file as a multipart post through its own long-lived manager and emits
 * progress. When the transfer ends, onFinished sorts the outcome, in this order: stopped, refused
 * by the reply guard, transport failure, or parsed body. The free functions check the
 * info/check_inet/ endpoint and build the connection-failed message.
 */
#include "server_client.h"

#include "common/helpers.h"
#include "common/reported.h"
#include "net.h"
#include "reply_guard.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace zema {

namespace {
const QByteArray kUserAgent = "Mozilla/4.0 (compatible; Clever Internet Suite)";

// Clears the busy flag on every path out of a request.
struct BusyGuard {
    // A reference to the client's busy_ member, so the guard must not outlive its client; the
    // destructor clears it even when post throws TransferError.
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};
} // namespace

QByteArray formBody(const FormFields& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // The separator goes only between pairs: {("a","1"),("b","x&y")} gives "a=1&b=x%26y", and
        // an empty list gives an empty body.
        if (!body.isEmpty()) body += '&';
        body += QUrl::toPercentEncoding(name);
        body += '=';
        body += QUrl::toPercentEncoding(value);
    }
    return body;
}

bool serverReachable() { return serverReachability().answered; }

Reachability serverReachability() { return checkReachability(serverBaseUrl() + QStringLiteral("info/check_inet/")); }

QString connectionFailedMessage(Unreached why) {
    const QString reason = unreachedText(why);
    const QString text = QStringLiteral("Gagal melakukan koneksi ke server");
    // When unreachedText gives an empty reason, the message is the first line alone, with no
    // trailing newline.
    return reason.isEmpty() ? text : text + u'\n' + reason;
}

ServerClient::ServerClient(QString endpoint, int timeoutMs) : endpoint_(std::move(endpoint)), timeoutMs_(timeoutMs) {}

ServerReply ServerClient::post(const FormFields& fields) {
    // Made first, so isBusy() is true for the whole nested wait, which can run other event
    // handlers.
    BusyGuard busy(busy_);
    // One manager per request: nothing is held between requests.
    QNetworkAccessManager nam;
    QNetworkRequest req = makeRequest(serverBaseUrl() + endpoint_, timeoutMs_);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    req.setRawHeader("Accept", "*/*");
    req.setRawHeader("User-Agent", kUserAgent);
    QNetworkReply* reply = nam.post(req, formBody(fields));
    // waitForReply deletes the reply, so reply must not be touched after this call.
    HttpResult result = waitForReply(reply, timeoutMs_);
    // answered covers every HTTP status, so an HTML error page comes back as an unreadable
    // ServerReply instead of an exception.
    if (!result.answered)
        throw TransferError(result.errorText.isEmpty() ? QStringLiteral("Connection failed") : result.errorText);
    ServerReply parsed = ServerReply::fromBody(result.body);
    result.body.clear();
    return parsed;
}

// The manager is a child of the uploader and serves every upload it starts.
FileUploader::FileUploader(QObject* parent) : QObject(parent), nam_(new QNetworkAccessManager(this)) {}

FileUploader::~FileUploader() {
    if (reply_) {
        // Disconnected first, so the finished signal that abort emits does not reach onFinished
        // while the uploader is being destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
}

QString FileUploader::uploadUrl(const QString& token) {
    return serverBaseUrl() + QStringLiteral("lite/db_upload/?token=") +
           QString::fromLatin1(QUrl::toPercentEncoding(token));
}

bool FileUploader::start(const QString& token, const QString& filePath) {
    if (isBusy()) return false;
    auto* file = new QFile(filePath);
    // On failure nothing owns the file yet, so it is deleted here; after this point it is parented
    // to the multipart.
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return false;
    }
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"upload\"; filename=\"master.db\""));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    part.setBodyDevice(file);
    // Ownership chain file → multi → reply: the deleteLater in onFinished frees all three.
    file->setParent(multi);
    multi->append(part);

    QNetworkRequest req = makeRequest(uploadUrl(token), kRequestTimeoutMs);
    req.setRawHeader("Connection", "Keep-Alive");
    req.setRawHeader("Accept", "text/html, */*");
    req.setRawHeader("Accept-Language", "en-us");
    req.setRawHeader("User-Agent", kUserAgent);
    // Reset for each upload, so a stop of the previous transfer does not mark this one canceled.
    stopped_ = false;
    reply_ = nam_->post(req, multi);
    multi->setParent(reply_);
    // Must happen before control returns to the event loop, or a redirect or an oversized reply
    // could pass unchecked.
    guardReply(reply_);
    connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        // A trailing (0, 0) can follow the end of the transfer.
        if (sent == 0 && total == 0) return;
        emit progress(sent, total);
    });
    connect(reply_, &QNetworkReply::finished, this, reported(this, &FileUploader::onFinished));
    return true;
}

void FileUploader::stop() {
    if (!reply_) return;
    stopped_ = true;
    reply_->abort();
}

void FileUploader::onFinished() {
    // reply_ is cleared before finished is emitted, so listeners already see isBusy() false and
    // may start another upload; a second finished call returns at once.
    QNetworkReply* reply = reply_;
    if (!reply) return;
    reply_ = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    QString errorText;
    ServerReply parsed;
    // A stop wins over every other case, because abort also leaves an error on the reply.
    if (stopped_) {
        errorText = QStringLiteral("Operation canceled");
    } else if (const QString refused = refusalOf(reply); !refused.isEmpty()) {
        errorText = refused;
    } else if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        // A cancel that did not come from stop() is reported as a time-out.
        errorText = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("Connection timed out")
                                                                            : reply->errorString();
    } else {
        parsed = ServerReply::fromBody(body);
    }
    // Deferred because this runs inside the reply's own finished signal.
    reply->deleteLater();
    // On every error path parsed stays default-constructed, so it is unreadable and errorText is
    // non-empty.
    emit finished(parsed, errorText);
}

} // namespace zema
