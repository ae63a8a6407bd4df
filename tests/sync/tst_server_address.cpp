// A store server on a machine of its own, as the tills meet it: it listens on another address
// (127.0.0.2) under a host name, and the till verifies its certificate by that name. The name is
// mapped in a hosts file of this test's own, bind-mounted over /etc/hosts in a private mount
// namespace, so the till resolves it through the system's own resolver. Through the real login
// dialog: a wrong name and a wrong address say why on the message's second line.
#include "store_server_process.h"
#include "test_app.h"

#include "sync/net.h"
#include "sync/ui/frm_login.h"
#include "tests/support/login_dialog.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_support.h"
#include "widgets/message_box.h"

#include <QFile>
#include <QLineEdit>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace zema;
using test::StoreServerProcess;

namespace {

const QString kName = QStringLiteral("toko.zema.test");
QString g_noHosts; // why the name is not mapped, when it is not

// A hosts file of this process alone that maps kName to 127.0.0.2.
QString mapTheName() {
    if (!test::enterPrivateMounts())
        return QStringLiteral("no private mounts: ") + QString::fromLocal8Bit(::strerror(errno));
    static QTemporaryDir dir;
    const QString hosts = dir.filePath(QStringLiteral("hosts"));
    QFile f(hosts);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write("127.0.0.1 localhost\n::1 localhost\n127.0.0.2 " + kName.toLatin1() + "\n") <= 0)
        return QStringLiteral("cannot write the hosts file");
    f.close();
    if (::mount(QFile::encodeName(hosts).constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("cannot mount over /etc/hosts");
    return QString();
}

} // namespace

class TestServerAddress : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginByAddress_data();
    void loginByAddress();
    void newNamesKeepTheCa();

private:
    std::unique_ptr<StoreServerProcess> server_;
    test::LoginDialogFixture login_;
};

void TestServerAddress::initTestCase() {
    server_ =
        std::make_unique<StoreServerProcess>(QStringList{"--products", "5", "--listen", "127.0.0.2", "--name", kName});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
    QVERIFY2(server_->baseUrl().startsWith("https://127.0.0.2:"), qPrintable(server_->baseUrl()));
}

void TestServerAddress::init() { QVERIFY(login_.begin(*server_)); }

void TestServerAddress::cleanup() {
    login_.end();
    setServerBaseUrlForTesting(QString());
}

void TestServerAddress::loginByAddress_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("message"); // empty: logged in
    QTest::newRow("by the name its certificate carries") << kName << "";
    QTest::newRow("by its address, not on the certificate")
        << "127.0.0.2"
        << "Gagal melakukan koneksi ke server\nNama server tidak cocok dengan sertifikatnya";
    QTest::newRow("on the default address, where it does not listen")
        << "127.0.0.1"
        << "Gagal melakukan koneksi ke server\nServer tidak menjawab";
}

void TestServerAddress::loginByAddress() {
    QFETCH(QString, host);
    QFETCH(QString, message);
    if (host == kName && !g_noHosts.isEmpty()) QSKIP(qPrintable(g_noHosts));
    setServerBaseUrlForTesting(QStringLiteral("https://%1:%2/zema_pc/").arg(host).arg(server_->port()));
    login_.logIn();
    if (message.isEmpty()) {
        QVERIFY2(login_.messages.isEmpty(), qPrintable(login_.messages.join(" | ")));
        QVERIFY(login_.dlg->isHidden());
        QVERIFY(login_.till->settings().scrambled(key::token).size() >= 6);
    } else {
        QCOMPARE(login_.messages, QStringList{message});
        QVERIFY(login_.dlg->isVisible());
        QCOMPARE(login_.till->settings().raw(key::token), QString());
    }
}

// Other names on a later start: the same CA signs a certificate for them, so a till's
// server-ca.pem stays valid; without names the certificate carries 127.0.0.1, localhost and the
// built-in address's host.
void TestServerAddress::newNamesKeepTheCa() {
    StoreServerProcess server({"--products", "5"});
    QVERIFY2(server.start(), qPrintable(server.failure()));
    const QString certFile = server.dataDir() + "/server-cert.pem";
    auto names = [&] {
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(certFile);
        QStringList all;
        if (!certs.isEmpty())
            for (const QString& n : certs.first().subjectAlternativeNames().values())
                all << n;
        all.sort();
        return all;
    };
    QStringList defaults{"127.0.0.1", "localhost", QUrl(serverBaseUrl()).host()};
    defaults.removeDuplicates();
    defaults.sort();
    QCOMPARE(names(), defaults);
    QFile ca(server.caFile());
    QVERIFY(ca.open(QIODevice::ReadOnly));
    const QByteArray caBefore = ca.readAll();
    ca.close();
    QVERIFY(server.trustIn(login_.till->path()));

    server.stop();
    server.setExtra({"--products", "5", "--name", "kasir-1.toko.test", "--name", "127.0.0.1"});
    QVERIFY2(server.start(), qPrintable(server.failure()));
    QCOMPARE(names(), (QStringList{"127.0.0.1", "kasir-1.toko.test"}));
    QVERIFY(ca.open(QIODevice::ReadOnly));
    QCOMPARE(ca.readAll(), caBefore);
    ca.close();
    // The till that trusted the server before still does.
    const Reachability r = checkReachability(server.baseUrl() + "info/check_inet/");
    QVERIFY2(r.answered, qPrintable(unreachedText(r.why)));

    // A name that is no host name never reaches the certificate.
    server.stop();
    server.setExtra({"--products", "5", "--name", "a,IP:1.2.3.4"});
    QVERIFY(!server.start());
    QVERIFY2(server.failure().contains("not a host name or address"), qPrintable(server.failure()));
}

int main(int argc, char** argv) {
    // Before any thread exists: namespaces are entered by a single-threaded process only.
    g_noHosts = mapTheName();
    test::CatchingApplication app(argc, argv);
    TestServerAddress tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_server_address.moc"
