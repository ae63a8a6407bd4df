// Every request speaks HTTP/1.1 with the interface's headers, also to a TLS server that offers
// HTTP/2.
#include "sync/server_client.h"

#include "common/helpers.h"
#include "sync/net.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"
#include "tests/sync/test_app.h"
#include "tests/sync/tls_server_config.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {

// One request as it arrived, and the protocol TLS settled on.
struct Received {
    // The ALPN result; empty when no protocol was negotiated.
    QByteArray protocol;
    QByteArray requestLine;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    // Set only once the headers and the whole body have arrived.
    bool done = false;
};

// A TLS server offering h2 and http/1.1 that answers {"status":"OK"} over HTTP/1.1.
class OfferingServer : public QObject {
public:
    // Offers h2 before http/1.1, so a client allowing HTTP/2 gets it; false when the certificate
    // or key cannot be loaded or the port cannot be bound.
    bool listen(const QString& certFile, const QString& keyFile) {
        std::optional<QSslConfiguration> conf = tlsServerConfig(certFile, keyFile);
        if (!conf) return false;
        conf->setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        server_.setSslConfiguration(*conf);
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // Handles every pending connection; a QSslServer hands out QSslSocket objects, hence
            // the cast.
            while (QTcpSocket* s = server_.nextPendingConnection())
                serve(static_cast<QSslSocket*>(s));
        });
        return server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }
    QList<Received> received;

private:
    void serve(QSslSocket* s) {
        // The buffer and the answered flag are shared by the handler's copies and live as long as
        // the connection does.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(s, &QIODevice::readyRead, s, [this, s, buffer, answered] {
            *buffer += s->readAll();
            // One request per connection: what an HTTP/2 client sends after its preface (settings,
            // the reset of the aborted stream) arrives later, perhaps during the next test row.
            if (*answered) return;
            // Nothing is parsed until the blank line ending the headers has arrived.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            Received r;
            r.protocol = s->sslConfiguration().nextNegotiatedProtocol();
            // Lines split on '\n'; trimming drops the '\r' of each CRLF.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            r.requestLine = lines.value(0).trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Lines without a colon, or starting with one, are skipped; a repeated header name
                // keeps its last value.
                if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            // A missing Content-Length means no body is expected.
            const qsizetype length = r.headers.value("content-length", "0").toLongLong();
            if (buffer->size() - (end + 4) < length) return; // the body is still coming
            r.done = true;
            *answered = true;
            received << r;
            const QByteArray body = R"({"status":"OK","message":"ok"})";
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        });
        // Each connection's socket deletes itself once the client side is gone.
        connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    }
    QSslServer server_;
};

// The User-Agent every request except the reachability check must send.
const QByteArray kUserAgent = "Mozilla/4.0 (compatible; Clever Internet Suite)";

} // namespace

class TestHttpVersion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverOffersHttp2();
    void http11WithHeaders_data();
    void http11WithHeaders();

private:
    std::unique_ptr<StoreServerProcess> certs_; // made for its certificate only
    std::unique_ptr<TillFixture> till_;
    OfferingServer server_;
};

void TestHttpVersion::initTestCase() {
    certs_ = std::make_unique<StoreServerProcess>();
    QVERIFY2(certs_->start(), qPrintable(certs_->failure()));
    till_ = std::make_unique<TillFixture>();
    QVERIFY(certs_->trustIn(till_->path()));
    // The store server keeps its certificate and key in its data folder, the folder that holds
    // dbFile().
    const QString data = QFileInfo(certs_->dbFile()).path();
    QVERIFY(server_.listen(data + "/server-cert.pem", data + "/server-key.pem"));
    // From here on every client request goes to the offering server instead of the store server.
    setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(server_.port()));
}

void TestHttpVersion::cleanupTestCase() {
    setServerBaseUrlForTesting(QString());
    till_.reset();
    certs_.reset();
}

// The control: a request that allows HTTP/2 gets it from this server.
void TestHttpVersion::serverOffersHttp2() {
    server_.received.clear();
    QNetworkAccessManager nam;
    QNetworkRequest req = makeRequest(serverBaseUrl() + "info/check_inet/", 30000);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    QNetworkReply* reply = nam.get(req);
    QTRY_VERIFY_WITH_TIMEOUT(!server_.received.isEmpty(), 30000);
    // Only the negotiated protocol matters, so the reply is aborted once the request has been
    // seen.
    reply->abort();
    reply->deleteLater();
    QCOMPARE(server_.received.first().protocol, QByteArray("h2"));
}

// Each row names the client path to use and the request line, Connection and Accept values
// expected; the reachability check's Accept is never compared.
void TestHttpVersion::http11WithHeaders_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("connection");
    QTest::addColumn<QByteArray>("accept");
    QTest::newRow("form post") << "post" << QByteArray("POST /zema_pc/account/account_login/ HTTP/1.1")
                               << QByteArray("close") << QByteArray("*/*");
    QTest::newRow("reachability check") << "check" << QByteArray("GET /zema_pc/info/check_inet/ HTTP/1.1")
                                        << QByteArray("close") << QByteArray();
    QTest::newRow("ledger upload") << "upload" << QByteArray("POST /zema_pc/lite/db_upload/?token=TOKEN-1 HTTP/1.1")
                                   << QByteArray("Keep-Alive") << QByteArray("text/html, */*");
}

// Sends one request through the programs' own client of the given kind and checks what the server
// received.
void TestHttpVersion::http11WithHeaders() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, connection);
    QFETCH(QByteArray, accept);
    server_.received.clear();
    if (kind == "post") {
        ServerClient client(QStringLiteral("account/account_login/"));
        QVERIFY(client.post({{"username", "kasir"}, {"password", "rahasia"}}).isOk());
    } else if (kind == "check") {
        QVERIFY(serverReachable());
    } else {
        FileUploader uploader;
        bool finished = false;
        ServerReply reply;
        connect(&uploader, &FileUploader::finished, this, [&](const ServerReply& r, const QString&) {
            reply = r;
            finished = true;
        });
        // Uploads the till's master.db with token TOKEN-1, which appears in the request line's
        // query.
        QVERIFY(uploader.start("TOKEN-1", till_->file("master.db")));
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        QVERIFY(reply.isOk());
    }
    // Exactly one request must arrive for each kind.
    QCOMPARE(server_.received.size(), 1);
    const Received& r = server_.received.first();
    // An empty protocol means nothing was negotiated; either way it must not be h2.
    QVERIFY2(r.protocol.isEmpty() || r.protocol == "http/1.1", r.protocol.constData());
    QCOMPARE(r.requestLine, requestLine);
    QCOMPARE(r.headers.value("connection"), connection);
    // The reachability check is compared on its request line and Connection header only.
    if (kind != "check") {
        QCOMPARE(r.headers.value("accept"), accept);
        QCOMPARE(r.headers.value("user-agent"), kUserAgent);
    }
    if (kind == "post") QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    if (kind == "upload") QCOMPARE(r.headers.value("accept-language"), QByteArray("en-us"));
}

ZEMA_TEST_MAIN(TestHttpVersion)
#include "tst_http_version.moc"
