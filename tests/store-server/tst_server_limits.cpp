// What one client can hold of the store server: slow or idle connections beside a till's
// request, a large body without a token, TLS versions and suites, test faults of a server
// started without its test option. Every socket talks to 127.0.0.1; a hostile client comes from
// 127.0.0.2, as another machine of the shop would.
#include "tests/sync/store_server_process.h"
#include "tests/sync/test_app.h"

#include "sync/server_client.h"

#include "sync/net.h"
#include "tests/support/test_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificateExtension>
#include <QSslCipher>
#include <QSslSocket>
#include <QTest>
#include <memory>
#include <vector>

using namespace zema;
using test::StoreServerProcess;

namespace {

// Peak and current resident memory of a process, in kB.
std::pair<qint64, qint64> memoryOf(qint64 pid) {
    // Reads the Linux /proc status text of the process and returns {VmHWM, VmRSS}. Either value
    // stays -1 when the file cannot be opened or the field is absent, which is why callers check
    // for a value above zero.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    qint64 hwm = -1, rss = -1;
    if (!f.open(QIODevice::ReadOnly)) return {hwm, rss};
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A line such as "VmHWM:     51200 kB": mid(6) drops the six-character label, trimmed()
        // leaves "51200 kB", and the first space-separated word, 51200, is taken.
        if (line.startsWith("VmHWM:")) hwm = line.mid(6).trimmed().split(' ').first().toLongLong();
        if (line.startsWith("VmRSS:")) rss = line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return {hwm, rss};
}

} // namespace

// One server process serves every slot. It is started once in initTestCase, together with the till
// folder that trusts its CA and the login token that the served requests reuse.
class TestServerLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void heldConnectionsLeaveOthersServed_data();
    void heldConnectionsLeaveOthersServed();
    void largeBodyWithoutTokenIsNotRead();
    void tlsVersionsAndSuites_data();
    void tlsVersionsAndSuites();
    void certificateIsSignedByThePrivateCa();
    void faultsNeedTheTestOption();

private:
    // A TLS connection from `from` to the server, handshake done (or refused).
    std::unique_ptr<QSslSocket> connectFrom(const QString& from, bool handshake = true);
    // Builds a client for the endpoint on each call and returns the reply once it has arrived. The
    // client's own source address is not bound, so it does not come from 127.0.0.2.
    ServerReply post(const QString& endpoint, const FormFields& fields) {
        ServerClient c(endpoint);
        return c.post(fields);
    }

    // Started in initTestCase and stopped last in cleanupTestCase.
    std::unique_ptr<StoreServerProcess> server_;
    std::unique_ptr<test::TillFixture> till_;
    // Token of the demo account. It is used wherever a till's request must be answered OK while
    // the held connections stay open.
    QString token_;
};

// The options tie into the checks below. --per-address 16 is the bound that
// heldConnectionsLeaveOthersServed expects for one address. --header-timeout 30 is half of its 60
// s wait for unfinished headers. faultsNeedTheTestOption expects fault() to throw with this
// construction.
void TestServerLimits::initTestCase() {
    server_ = std::make_unique<StoreServerProcess>(
        QStringList{"--products", "5", "--per-address", "16", "--header-timeout", "30"}, false);
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
    till_ = std::make_unique<test::TillFixture>();
    // The till folder must trust the server's CA, and the base URL must be set, before the login
    // below, which is the first request.
    QVERIFY(server_->trustIn(till_->path()));
    setServerBaseUrlForTesting(server_->baseUrl());
    token_ = post("account/account_login/",
                  {{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}})
                 .text("token");
    QVERIFY(!token_.isEmpty());
}

// Clears the base URL before dropping the till, and stops the server last.
void TestServerLimits::cleanupTestCase() {
    setServerBaseUrlForTesting(QString());
    till_.reset();
    server_.reset();
}

// Returns the socket without checking the outcome: callers test isEncrypted() or state(). The
// server's CA file replaces the default trust anchors. The verify name matches the address
// connected to.
std::unique_ptr<QSslSocket> TestServerLimits::connectFrom(const QString& from, bool handshake) {
    auto s = std::make_unique<QSslSocket>();
    // Binding before connecting makes `from` the source address the server sees; port 0 lets the
    // system choose a free port.
    s->bind(QHostAddress(from), 0);
    QSslConfiguration conf = s->sslConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(server_->caFile()));
    s->setSslConfiguration(conf);
    s->setPeerVerifyName(QStringLiteral("127.0.0.1"));
    if (handshake) {
        s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(server_->port()));
        s->waitForEncrypted(30000);
    } else {
        // Without the handshake the socket is only TCP-connected and sends no bytes at all. This
        // is the idle case.
        s->connectToHost(QStringLiteral("127.0.0.1"), quint16(server_->port()));
        s->waitForConnected(30000);
    }
    return s;
}

void TestServerLimits::heldConnectionsLeaveOthersServed_data() {
    QTest::addColumn<int>("count");
    // true: TLS is completed and a request is begun but its headers never end; false: TCP only.
    QTest::addColumn<bool>("slowHeaders"); // else idle: connected, not a byte sent
    QTest::newRow("8 sending headers a byte at a time") << 8 << true;
    QTest::newRow("40 idle connections") << 40 << false;
}

void TestServerLimits::heldConnectionsLeaveOthersServed() {
    QFETCH(int, count);
    QFETCH(bool, slowHeaders);
    std::vector<std::unique_ptr<QSslSocket>> held;
    for (int i = 0; i < count; ++i) {
        held.push_back(connectFrom(QStringLiteral("127.0.0.2"), slowHeaders));
        if (slowHeaders) {
            QVERIFY2(held.back()->isEncrypted(), qPrintable(held.back()->errorString()));
            // Ends in "Ho", part of a header name, so the server has a request line but no end of
            // headers.
            held.back()->write("POST /zema_pc/account/account_login/ HTTP/1.1\r\nHo");
            held.back()->flush();
        }
    }
    // Counts sockets still in ConnectedState. A socket notices a close only when the event loop
    // runs, which the QTRY_ macros and post() both do.
    auto open = [&] {
        int n = 0;
        for (auto& s : held)
            n += s->state() == QAbstractSocket::ConnectedState;
        return n;
    };
    if (!slowHeaders) {
        // More than one address may hold: the rest are closed at once.
        QTRY_VERIFY_WITH_TIMEOUT(open() <= 16, 30000);
    }
    const int heldBefore = open();
    // For 8 slow sockets this needs all 8 open (qMin(8, 16) = 8). For 40 idle ones it needs at
    // least 16, which together with the wait above means exactly 16.
    QVERIFY(heldBefore >= qMin(count, 16));
    // A till's request is answered while they still hold their connections.
    QCOMPARE(post("account/account_detail/", {{"token", token_}}).status(), QStringLiteral("OK"));
    // The answered request closed none of the held connections.
    QCOMPARE(open(), heldBefore);
    if (slowHeaders) {
        // Headers that never end are cut off at the deadline, not kept for ever.
        for (auto& s : held)
            s->write("s");
        QTRY_VERIFY_WITH_TIMEOUT(open() == 0, 60000);
    }
}

void TestServerLimits::largeBodyWithoutTokenIsNotRead() {
    // 200 MiB, 209,715,200 bytes. Content-Length declares that size plus the part header, so the
    // server is told to expect the whole file.
    const qint64 total = 200LL * 1024 * 1024;
    auto s = connectFrom(QStringLiteral("127.0.0.1"));
    QVERIFY2(s->isEncrypted(), qPrintable(s->errorString()));
    const QByteArray boundary = "zemaBoundary";
    const QByteArray partHead = "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"master.db\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\n";
    // The token in the query string is not one the server issued, so the upload can be refused
    // before any of the body is needed.
    s->write("POST /zema_pc/lite/db_upload/?token=tidak-ada HTTP/1.1\r\nHost: 127.0.0.1\r\n"
             "Content-Type: multipart/form-data; boundary=" +
             boundary + "\r\nContent-Length: " + QByteArray::number(total + partHead.size()) + "\r\n\r\n" + partHead);
    const QByteArray chunk(1024 * 1024, 'x');
    qint64 sent = 0;
    QByteArray answer;
    QDeadlineTimer deadline(120000);
    // The loop ends when the body has all been queued, the server has closed, 120 s have passed,
    // or a full reply header has arrived.
    while (sent < total && s->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // Keeps at most 4 MiB (4 × 1,048,576 bytes) queued in the client, so the test itself never
        // buffers the 200 MiB body.
        if (s->bytesToWrite() < 4 * chunk.size()) {
            s->write(chunk);
            sent += chunk.size();
        }
        s->waitForBytesWritten(50);
        if (s->waitForReadyRead(1)) answer += s->readAll();
        // A blank line, "\r\n\r\n", ends the reply's header block, so the refusal can be checked
        // without sending the rest.
        if (answer.contains("\r\n\r\n")) break;
    }
    // Gives a reply that came just as the loop ended one more second to arrive.
    s->waitForReadyRead(1000);
    answer += s->readAll();
    // Refused, and the body never read: the server stopped taking it long before its end.
    QVERIFY2(answer.isEmpty() || answer.contains("Token tidak valid"), answer.left(300).constData());
    // sent minus what is still queued is what reached the system. It must stay below total / 2,
    // i.e. 104,857,600 bytes.
    QVERIFY2(sent - s->bytesToWrite() < total / 2, qPrintable(QString::number(sent)));
    // The peak resident size of the server must stay under 100 × 1024 kB, half the declared body.
    // The body can therefore never have been held in memory whole. hwm > 0 shows the status file
    // was read.
    const auto [hwm, rss] = memoryOf(server_->pid());
    QVERIFY(hwm > 0);
    QVERIFY2(hwm < 100 * 1024, qPrintable(QStringLiteral("VmHWM %1 kB, VmRSS %2 kB").arg(hwm).arg(rss)));
}

void TestServerLimits::tlsVersionsAndSuites_data() {
    QTest::addColumn<int>("protocol");
    // OpenSSL suite names. Both named suites use RSA key exchange and are expected to be refused.
    QTest::addColumn<QString>("cipher"); // empty: the defaults
    QTest::addColumn<bool>("accepted");
    QTest::newRow("TLS 1.3") << int(QSsl::TlsV1_3) << "" << true;
    QTest::newRow("TLS 1.2, defaults") << int(QSsl::TlsV1_2) << "" << true;
    QTest::newRow("TLS 1.2, RSA key exchange") << int(QSsl::TlsV1_2) << "AES128-SHA" << false;
    QTest::newRow("TLS 1.2, RSA key exchange, GCM") << int(QSsl::TlsV1_2) << "AES256-GCM-SHA384" << false;
}

void TestServerLimits::tlsVersionsAndSuites() {
    QFETCH(int, protocol);
    QFETCH(QString, cipher);
    QFETCH(bool, accepted);
    QSslSocket s;
    QSslConfiguration conf = s.sslConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(server_->caFile()));
    // The socket offers only this protocol version, so a refusal cannot be hidden by falling back
    // to another one.
    conf.setProtocol(QSsl::SslProtocol(protocol));
    if (!cipher.isEmpty()) {
        const QSslCipher c(cipher, QSsl::SslProtocol(protocol));
        // A null QSslCipher means the TLS backend in use lacks the suite, so the row cannot be run
        // and is skipped rather than failed.
        if (c.isNull()) QSKIP("this TLS library offers no such suite");
        conf.setCiphers({c});
    }
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(server_->port()));
    QCOMPARE(s.waitForEncrypted(30000), accepted);
    if (accepted)
        QVERIFY2(s.sessionCipher().keyExchangeMethod().startsWith("ECDH") || s.sessionProtocol() == QSsl::TlsV1_3,
                 qPrintable(s.sessionCipher().name()));
}

// The served certificate must differ from the CA and name the CA's common name as its issuer. Only
// the CA carries basicConstraints with ca=true. The isCa lambda returns false when the extension
// is absent.
void TestServerLimits::certificateIsSignedByThePrivateCa() {
    auto s = connectFrom(QStringLiteral("127.0.0.1"));
    QVERIFY2(s->isEncrypted(), qPrintable(s->errorString()));
    const QSslCertificate leaf = s->peerCertificate();
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(server_->caFile());
    QCOMPARE(ca.size(), 1);
    QVERIFY(leaf != ca.first());
    QCOMPARE(leaf.issuerInfo(QSslCertificate::CommonName), ca.first().subjectInfo(QSslCertificate::CommonName));
    auto isCa = [](const QSslCertificate& c) {
        for (const QSslCertificateExtension& e : c.extensions())
            if (e.name() == QStringLiteral("basicConstraints")) return e.value().toMap().value("ca").toBool();
        return false;
    };
    QVERIFY(!isCa(leaf));
    QVERIFY(isCa(ca.first()));
    const QString data = QFileInfo(server_->dbFile()).path();
    // 0x7077 masks the owner, group and other permission flags of QFile::Permissions and leaves
    // out the current-user flags. The result must equal ReadOwner | WriteOwner, 0x6000: owner read
    // and write only, nothing for group or others.
    for (const QString& key : {QStringLiteral("server-key.pem"), QStringLiteral("ca-key.pem")})
        QCOMPARE(int(QFileInfo(data + u'/' + key).permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
}

void TestServerLimits::faultsNeedTheTestOption() {
    // fault() must throw here, and the OK answer that follows shows that no fault was set on the
    // endpoint.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, server_->fault("account/account_detail/", "http500"));
    QCOMPARE(post("account/account_detail/", {{"token", token_}}).status(), QStringLiteral("OK"));
}

ZEMA_TEST_MAIN(TestServerLimits)
#include "tst_server_limits.moc"
