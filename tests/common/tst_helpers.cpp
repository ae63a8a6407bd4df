// Folders, the Yes/Cancel question, the reachability check and the single-instance lock.
#include "common/helpers.h"
#include "common/instance_lock.h"
#include "common/message_box.h"
#include "common/net.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace zema;

namespace {
// A plain HTTP peer on 127.0.0.1 that answers every request with the given raw response,
// or closes the connection without a word when the response is empty.
class TinyHttpServer : public QTcpServer {
public:
    explicit TinyHttpServer(QByteArray response) : response_(std::move(response)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    ++requests;
                    if (!response_.isEmpty()) s->write(response_);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/zema_pc/info/check_inet/").arg(serverPort()); }
    int requests = 0;

private:
    QByteArray response_;
};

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
    void instanceLockAcrossProcesses();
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
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                title = box->windowTitle();
                text = box->text();
                buttons = box->buttons().size();
                QCOMPARE(box->icon(), QMessageBox::NoIcon);
                box->button(QMessageBox::Cancel)->click();
            }
    });
    zema::confirmDialog(QStringLiteral("Yakin ingin LOGOUT zema ?"));
    QCOMPARE(title, QStringLiteral("ZEMA"));
    QCOMPARE(text, QStringLiteral("Yakin ingin LOGOUT zema ?"));
    QCOMPARE(buttons, 2);
}

void TestHelpers::internetAvailable_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ok") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK") << true;
    QTest::newRow("server error still answered")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\nConnection: close\r\n\r\n<b/>")
        << true;
    QTest::newRow("not found still answered")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n") << true;
    QTest::newRow("hung up without a reply") << QByteArray() << false;
}

void TestHelpers::internetAvailable() {
    QFETCH(QByteArray, response);
    TinyHttpServer server(response);
    QVERIFY(server.isListening());
    QFETCH(bool, expected);
    QCOMPARE(zema::internetAvailable(server.url()), expected);
    // One GET when the server answers (Qt's network layer itself resends once on a dropped connection).
    if (expected) QCOMPARE(server.requests, 1);
}

void TestHelpers::instanceLockAcrossProcesses() {
    const QString name = QStringLiteral("zema-test-%1").arg(QCoreApplication::applicationPid());
    QProcess first;
    first.start(LOCK_HOLDER, {name});
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readAllStandardOutput().trimmed(), QByteArray("locked"));

    QProcess second;
    second.start(LOCK_HOLDER, {name});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("busy"));
    QCOMPARE(second.exitCode(), 1);

    first.kill(); // the kernel frees the lock with the process, even when it dies
    QVERIFY(first.waitForFinished(10000));
    QProcess third;
    third.start(LOCK_HOLDER, {name});
    QVERIFY(third.waitForReadyRead(10000));
    QCOMPARE(third.readAllStandardOutput().trimmed(), QByteArray("locked"));
    third.closeWriteChannel();
    QVERIFY(third.waitForFinished(10000));
}

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
