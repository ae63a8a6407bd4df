// Where the programs' requests may go: a redirect is followed to the same scheme, host and port
// only (a login's password never goes to another server), and a reply far larger than any page
// is cut off. A scripted TLS server on 127.0.0.1 answers as each row needs.
#include "sync/server_client.h"

#include "sync/net.h"
#include "sync/reply_guard.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"
#include "tests/sync/test_app.h"
#include "tests/sync/tls_server_config.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QtTest>
#include <functional>

using namespace zema;
using namespace zema::test;

namespace {

// Answers every request with what `answer` gives for its request line; counts the requests.
class ScriptedServer : public QObject {
public:
    // Set by each test before it sends. It is called once per complete request with that request's
    // line, and its bytes are written back as they are. other_'s answer is set once in
    // initTestCase and never changes.
    std::function<QByteArray(const QByteArray& requestLine)> answer;
    // Request lines in arrival order. init clears them before every test, so a count covers one
    // test only. A followed redirect leaves two entries here.
    QList<QByteArray> requests;

    // Returns false when no TLS configuration can be built from the two files. Otherwise it
    // returns whether listening on a loopback port succeeded.
    bool listen(const QString& certFile, const QString& keyFile) {
        std::optional<QSslConfiguration> conf = tlsServerConfig(certFile, keyFile);
        if (!conf) return false;
        server_.setSslConfiguration(*conf);
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several queued connections, so the loop takes connections
            // until nextPendingConnection gives null.
            while (QTcpSocket* s = server_.nextPendingConnection())
                serve(s);
        });
        // Port 0 lets the system pick a free port. port() reads it back afterwards, so the base
        // URL can only be built after listen.
        return server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }

private:
    // Collects a socket's bytes until the headers and the declared body have both arrived, then
    // answers once and closes. The buffer sits behind a shared_ptr so the lambda's copy keeps it
    // for as long as the connection lives.
    void serve(QTcpSocket* s) {
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QIODevice::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            // The headers are complete only once the blank line has arrived. Until then, wait for
            // more reads.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            // The request line is everything before the first CRLF, for example "POST
            // /zema_pc/account/account_login/ HTTP/1.1".
            const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
            // The search runs on a lowercased copy so the header is found in any case. The offsets
            // still match the buffer, because the lowercase of ASCII has the same length.
            const qsizetype lengthAt = buffer->toLower().indexOf("content-length:");
            // 15 is the length of "content-length:". The value runs to the next CRLF and is
            // trimmed. "Content-Length: 29\r\n" gives 29. A request with no such header counts as
            // bodiless.
            const qint64 length = lengthAt < 0
                                      ? 0
                                      : buffer->mid(lengthAt + 15, buffer->indexOf("\r\n", lengthAt) - lengthAt - 15)
                                            .trimmed()
                                            .toLongLong();
            // With the blank line ending at offset 100 and a length of 29, the answer waits until
            // the buffer holds at least 133 bytes.
            if (buffer->size() - (end + 4) < length) return;
            buffer->clear();
            requests << line;
            s->write(answer(line));
            // One request per connection. The canned replies say Connection: close as well.
            s->disconnectFromHost();
        });
        // The socket deletes itself once either side has closed.
        connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    }
    QSslServer server_;
};

// A 200 reply whose Content-Length is the exact body size, so the client reads the whole body.
QByteArray json(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A 307 reply, which asks the client to repeat the same method and body at Location. The target is
// used exactly as given, whether relative or absolute.
QByteArray redirect(const QByteArray& to) {
    return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

class TestRedirects : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void redirectsStayOnTheServer_data();
    void redirectsStayOnTheServer();
    void uploadNotRedirectedElsewhere();
    void oversizedReplyCutOff();

private:
    // Also supplies the CA that trustIn installs in the till. Both scripted servers reuse its
    // certificate and key.
    std::unique_ptr<StoreServerProcess> certs_; // made for its certificate only
    std::unique_ptr<TillFixture> till_;
    // origin_ is where the base URL points. other_ stands for any other server, and any request
    // that reaches it shows up in its requests.
    ScriptedServer origin_, other_;
};

void TestRedirects::initTestCase() {
    certs_ = std::make_unique<StoreServerProcess>();
    QVERIFY2(certs_->start(), qPrintable(certs_->failure()));
    till_ = std::make_unique<TillFixture>();
    QVERIFY(certs_->trustIn(till_->path()));
    // The certificate and key lie in the same directory as the server's database file.
    const QString data = QFileInfo(certs_->dbFile()).path();
    QVERIFY(origin_.listen(data + "/server-cert.pem", data + "/server-key.pem"));
    QVERIFY(other_.listen(data + "/server-cert.pem", data + "/server-key.pem"));
    other_.answer = [](const QByteArray&) { return json(R"({"status":"OK","token":"dicuri"})"); };
    // Every ServerClient in this test resolves its path against origin_'s port. cleanupTestCase
    // clears this again.
    setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(origin_.port()));
}

void TestRedirects::cleanupTestCase() {
    setServerBaseUrlForTesting(QString());
    till_.reset();
    certs_.reset();
}

void TestRedirects::init() {
    origin_.requests.clear();
    other_.requests.clear();
}

void TestRedirects::redirectsStayOnTheServer_data() {
    QTest::addColumn<QString>("location"); // %1: this server's port, %2: the other's
    QTest::addColumn<bool>("followed");
    QTest::newRow("same server, other path") << "https://127.0.0.1:%1/zema_pc/account/login_baru/" << true;
    QTest::newRow("relative") << "/zema_pc/account/login_baru/" << true;
    // The name localhost reaches the same machine but is a different host, so the client must
    // treat it as another server.
    QTest::newRow("another host name") << "https://localhost:%1/zema_pc/account/login_baru/" << false;
    QTest::newRow("another port") << "https://127.0.0.1:%2/zema_pc/account/account_login/" << false;
    // Same host and port, but a different scheme, so this also counts as another server.
    QTest::newRow("plain http") << "http://127.0.0.1:%1/zema_pc/account/login_baru/" << false;
}

void TestRedirects::redirectsStayOnTheServer() {
    QFETCH(QString, location);
    QFETCH(bool, followed);
    // Not arg(): it fills the lowest placeholder present, so "%2" alone would get this port.
    location.replace("%1", QString::number(origin_.port())).replace("%2", QString::number(other_.port()));
    // The first request (account_login) gets the row's redirect. The followed request to
    // login_baru gets the token.
    origin_.answer = [&](const QByteArray& line) {
        return line.contains("login_baru") ? json(R"({"status":"OK","token":"abc"})") : redirect(location.toUtf8());
    };
    ServerClient c("account/account_login/");
    try {
        // post either returns a reply or throws TransferError. followed decides which of the two
        // outcomes is expected.
        const ServerReply r = c.post({{"username", "kasir"}, {"password", "rahasia"}});
        QVERIFY2(followed, "a redirect elsewhere must not be followed");
        QCOMPARE(r.text("token"), QStringLiteral("abc"));
        // The original request and the followed one, both on origin_.
        QCOMPARE(origin_.requests.size(), 2);
    } catch (const TransferError& e) {
        QVERIFY2(!followed, qPrintable(e.text()));
        QVERIFY2(e.text().contains("Redirect to another server refused"), qPrintable(e.text()));
    }
    // This holds for every row: even a refused redirect never reaches other_.
    QCOMPARE(other_.requests.size(), 0);
}

void TestRedirects::uploadNotRedirectedElsewhere() {
    // Every upload request is sent on to the same host under other_'s port, which the client must
    // refuse.
    origin_.answer = [&](const QByteArray&) {
        return redirect(QStringLiteral("https://127.0.0.1:%1/zema_pc/lite/db_upload/").arg(other_.port()).toUtf8());
    };
    FileUploader up;
    QSignalSpy done(&up, &FileUploader::finished);
    // start reports whether the upload began. finished carries the reply and an error text as its
    // two arguments.
    QVERIFY(up.start("TOKEN", till_->file("master.db")));
    QVERIFY(done.wait(30000));
    // Nothing after the refused redirect gives a readable body.
    QVERIFY(!done.first().at(0).value<ServerReply>().readable());
    QVERIFY2(done.first().at(1).toString().contains("Redirect to another server refused"),
             qPrintable(done.first().at(1).toString()));
    QCOMPARE(other_.requests.size(), 0);
}

void TestRedirects::oversizedReplyCutOff() {
    // The declared Content-Length is one byte over kMaxReplyBytes. The body actually sent is 65536
    // spaces, after which the connection closes.
    origin_.answer = [](const QByteArray&) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(kMaxReplyBytes + 1) + "\r\nConnection: close\r\n\r\n" + QByteArray(65536, ' ');
    };
    ServerClient c("master/product_download/");
    try {
        c.post({{"token", "TOKEN"}, {"product_id", "0"}});
        // Reaching this line means post returned a reply.
        QFAIL("an oversized reply must raise");
    } catch (const TransferError& e) {
        QVERIFY2(e.text().contains("Reply too large"), qPrintable(e.text()));
    }
}

ZEMA_TEST_MAIN(TestRedirects)
#include "tst_redirects.moc"
