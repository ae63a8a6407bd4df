// The real cashier program, started in its own till folder copy with COM3 linked to a
// pseudo-terminal and the display switched on: the greeting reaches the device.
#include "tests/support/build_paths.h"
#include "tests/support/pseudo_terminal.h"

#include "storage/settings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace zema;
using namespace zema::test;

class TestDisplayProcess : public QObject {
    Q_OBJECT
private slots:
    void greetingFromTheRealProgram();
};

void TestDisplayProcess::greetingFromTheRealProgram() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString till = dir.filePath("till");
    const QString runtime = dir.filePath("run");
    QVERIFY(QDir().mkpath(till));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const char* name : {"Zema", "database.db"})
        QVERIFY2(QFile::copy(QString(zema::test::tillDir()) + "/" + name, till + "/" + name), name);
    Settings(till + "/ZEMA.ini")
        .setMany({{key::customerDisplay, "1"}, {key::comportNumber, "3"}, {key::displayMaxChar, "40"}});
    PseudoTerminal pty;
    QVERIFY(pty.linkAs(till + "/COM3"));

    QProcess zema;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime);
    zema.setProcessEnvironment(env);
    zema.setWorkingDirectory(till);
    zema.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zema.start(till + "/Zema", {});
    QVERIFY2(zema.waitForStarted(30000), qPrintable(zema.errorString()));

    // Two seconds after the window shows, the port opens; a second later the greeting.
    QTRY_COMPARE_WITH_TIMEOUT(pty.received(), QByteArray("\x0C Selamat Berbelanja "), 30000);
    QCOMPARE(zema.state(), QProcess::Running);
    QVERIFY(QFile::exists(till + "/data.db"));

    zema.kill();
    QVERIFY(zema.waitForFinished(30000));
}

QTEST_GUILESS_MAIN(TestDisplayProcess)
#include "tst_display_process.moc"
