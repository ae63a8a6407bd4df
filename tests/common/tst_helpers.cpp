// Folders, the Yes/Cancel question, the reachability check and the single-instance lock.
#include "common/helpers.h"
#include "common/instance_lock.h"
#include "sync/net.h"
#include "widgets/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace zema;

namespace {
// A plain HTTP peer on 127.0.0.1. It reads each request to its end (the blank line after the
// headers: the check is a GET without a body), then answers with the given raw response and
// closes, or closes without a word when the response is empty. Answering before the request is
// read lets the close overtake it, and Qt's network layer then sends the request again.
class TinyHttpServer : public QTcpServer {
public:
    explicit TinyHttpServer(QByteArray response) : response_(std::move(response)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    QByteArray& pending = received_[s];
                    pending += s->readAll();
                    const qsizetype end = pending.indexOf("\r\n\r\n");
                    if (end < 0) return;
                    requestLines << pending.left(pending.indexOf("\r\n"));
                    received_.remove(s);
                    if (!response_.isEmpty()) s->write(response_);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    received_.remove(s);
                    s->deleteLater();
                });
            }
        });
    }
    QString path() const { return QStringLiteral("/zema_pc/info/check_inet/"); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path()); }
    // The first line of every complete request, in order of arrival.
    QList<QByteArray> requestLines;

private:
    QByteArray response_;
    QHash<QTcpSocket*, QByteArray> received_;
};

QByteArray httpResponse(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Presses a button of the next message box that appears.
void answerNextBox(QMessageBox::StandardButton button, bool escape = false) {
    QTimer::singleShot(50, [button, escape] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            if (escape) QTest::keyClick(box, Qt::Key_Escape);
            else box->button(button)->click();
            return;
        }
        answerNextBox(button, escape);
    });
}
} // namespace

class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    void folders();
    void confirmDialog_data();
    void confirmDialog();
    void confirmDialogLooksRight();
    void internetAvailable_data();
    void internetAvailable();
    void instanceLockAcrossProcesses_data();
    void instanceLockAcrossProcesses();
    void instanceLockFreedWhileWaiting();
};

void TestHelpers::folders() {
    QVERIFY(appFolder().endsWith('/'));
    QCOMPARE(appFolder(), QCoreApplication::applicationDirPath() + '/');
    QVERIFY(tempFolder().endsWith('/'));
    QVERIFY(QDir(tempFolder()).exists());
}

void TestHelpers::confirmDialog_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("result");
    QTest::newRow("yes") << int(QMessageBox::Yes) << false << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
    QTest::newRow("escape") << int(QMessageBox::Cancel) << true << false;
}

void TestHelpers::confirmDialog() {
    QFETCH(int, button);
    QFETCH(bool, escape);
    answerNextBox(QMessageBox::StandardButton(button), escape);
    QTEST(zema::confirmDialog(QStringLiteral("Yakin ingin MEMBATALKAN transaksi ?")), "result");
}

void TestHelpers::confirmDialogLooksRight() {
    QString title, text;
    int buttons = 0;
    QString yes, cancel;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                title = box->windowTitle();
                text = box->text();
                buttons = box->buttons().size();
                yes = box->button(QMessageBox::Yes)->text();
                cancel = box->button(QMessageBox::Cancel)->text();
                QCOMPARE(box->icon(), QMessageBox::NoIcon);
                box->button(QMessageBox::Cancel)->click();
            }
    });
    zema::confirmDialog(QStringLiteral("Yakin ingin LOGOUT zema ?"));
    QCOMPARE(title, QStringLiteral("ZEMA"));
    QCOMPARE(text, QStringLiteral("Yakin ingin LOGOUT zema ?"));
    QCOMPARE(buttons, 2);
    QCOMPARE(yes, QStringLiteral("Ya"));
    QCOMPARE(cancel, QStringLiteral("Batal"));
}

void TestHelpers::internetAvailable_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ok") << httpResponse("200 OK", "OK") << true;
    QTest::newRow("server error still answered") << httpResponse("500 Internal Server Error", "<b/>") << true;
    QTest::newRow("not found still answered") << httpResponse("404 Not Found", "") << true;
    QTest::newRow("hung up without a reply") << QByteArray() << false;
}

void TestHelpers::internetAvailable() {
    QFETCH(QByteArray, response);
    TinyHttpServer server(response);
    QVERIFY(server.isListening());
    QTEST(zema::internetAvailable(server.url()), "expected");
    // The check is a plain GET of the address given. How often it reaches the server is Qt's
    // business: its network layer sends a request again when a connection drops under it.
    QVERIFY(!server.requestLines.isEmpty());
    for (const QByteArray& line : std::as_const(server.requestLines))
        QCOMPARE(line, "GET " + server.path().toLatin1() + " HTTP/1.1");
}

namespace {
// The lock holder as a process: as this account (empty account) or, as root, as the uid/gid given.
struct Holder {
    QProcess p;
    void start(const QString& folder, const QStringList& account) {
        p.start(LOCK_HOLDER, QStringList{QStringLiteral("ZEMA"), folder} + account);
    }
    QByteArray answer() {
        if (!p.waitForReadyRead(30000)) return "no answer: " + p.readAllStandardError();
        return p.readAllStandardOutput().trimmed();
    }
};
// Two cashiers of the shop's group: numeric accounts no passwd file names, gid 65534.
const QStringList kSiti{QStringLiteral("61001"), QStringLiteral("65534")};
const QStringList kBudi{QStringLiteral("61002"), QStringLiteral("65534")};
} // namespace

void TestHelpers::instanceLockAcrossProcesses_data() {
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QByteArray>("refusal");
    QTest::newRow("same account, second start") << QStringList() << QStringList() << QByteArray("running");
    QTest::newRow("another account of the group") << kSiti << kBudi << QByteArray("other 61001");
}

// One till folder, one holder: the lock lives in the till folder, so it holds whatever runtime
// folder or account the second start has; a killed holder frees it, and the next account can
// lock the file the first one made.
void TestHelpers::instanceLockAcrossProcesses() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QByteArray, refusal);
    if (!first.isEmpty() && ::geteuid() != 0) QSKIP("switching accounts needs root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString till = dir.filePath("till");
    QVERIFY(QDir().mkpath(till));
    if (!first.isEmpty()) {
        // The installed till folder: the shop's group, set-group-ID, nobody else.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chown(QFile::encodeName(till).constData(), 0, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(till).constData(), 02770) == 0);
    }

    Holder a;
    a.start(till, first);
    QCOMPARE(a.answer(), QByteArray("locked"));
    Holder b;
    b.start(till, second);
    QVERIFY(b.p.waitForFinished(30000));
    const QByteArray said = b.p.readAllStandardOutput().trimmed();
    QVERIFY2(said.startsWith(refusal), said.constData());
    QCOMPARE(b.p.exitCode(), 1);

    a.p.kill(); // the kernel frees the lock with the process, even when it dies
    QVERIFY(a.p.waitForFinished(30000));
    Holder c;
    c.start(till, second);
    QCOMPARE(c.answer(), QByteArray("locked"));
    c.p.closeWriteChannel();
    QVERIFY(c.p.waitForFinished(30000));
}

// A holder of this account that ends a moment after the second start tried (as a killed Zema
// whose just-forked child still shares the lock) does not make that start end: it waits and
// takes the lock.
void TestHelpers::instanceLockFreedWhileWaiting() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Holder a;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOLD_MS"), QStringLiteral("300"));
    a.p.setProcessEnvironment(env);
    a.start(dir.path(), {});
    QCOMPARE(a.answer(), QByteArray("locked"));
    Holder b;
    b.start(dir.path(), {});
    QCOMPARE(b.answer(), QByteArray("locked"));
    QVERIFY(a.p.waitForFinished(30000));
    b.p.closeWriteChannel();
    QVERIFY(b.p.waitForFinished(30000));
    QCOMPARE(b.p.exitCode(), 0);
}

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
