// The real Zema under a real X server (Xvfb): the platform appends nothing to the captions, so
// the sales window's title reads exactly "ZEMA - " + the worker.
#include "common/json_read.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/settings.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_support.h"
#include "tests/support/window_names.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace zema;
using namespace zema::test;

class TestWindowTitles : public QObject {
    Q_OBJECT
private slots:
    void salesWindowCaption();
};

void TestWindowTitles::salesWindowCaption() {
    // The test skips rather than fails when either Xvfb or xwininfo is not on the PATH, since it
    // needs both a display and a way to read window names from it.
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xwininfo").isEmpty())
        QSKIP("no Xvfb or xwininfo on this machine");
    QTemporaryDir till, runtime;
    QVERIFY(till.isValid() && runtime.isValid());
    // Qt expects XDG_RUNTIME_DIR to be reachable only by its owner, so the temporary folder is
    // narrowed to owner read, write and execute before the child gets it.
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString exe = till.filePath("Zema");
    const QByteArray source = QByteArray(zema::test::tillDir()) + "/Zema";
    // A hard link puts the executable into the till folder without copying it; if linking fails,
    // for example across file systems, a plain copy is made instead.
    if (::link(source.constData(), QFile::encodeName(exe).constData()) != 0)
        QVERIFY(QFile::copy(QString::fromLocal8Bit(source), exe));
    // Each of the three database files gets the schema, so the till starts with empty tables.
    for (const char* f : {"database.db", "data.db", "master.db"}) {
        Database db(till.filePath(f));
        createSchema(db);
    }
    Settings s(till.filePath("ZEMA.ini"));
    // A stored token, login record and non-zero update timestamp give the till a login, so its
    // title can carry the demo worker's name.
    s.setScrambled(key::token, "TOKEN-123456");
    s.setScrambled(key::loginDetail, asciiJson(demoLoginRecord()));
    s.setText(key::updateTimestamp, "1700000000");

    QProcess xvfb;
    // With -displayfd 1, Xvfb picks a free display number and writes it to its standard output,
    // which the next lines read.
    xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    QVERIFY(xvfb.waitForStarted(30000));
    // The condition checks buffered output first and otherwise waits 100 ms for more, retrying
    // until a whole line is there or 30 s pass.
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || (xvfb.waitForReadyRead(100) && xvfb.canReadLine()), 30000);
    const QString display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();

    QProcess zema;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    // The xcb platform forces a real X11 window on the Xvfb display.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("CUPS_SERVER", "/nonexistent/zema-test-cups.sock");
    zema.setProcessEnvironment(env);
    zema.setWorkingDirectory(till.path());
    zema.start(exe, {});
    QVERIFY(zema.waitForStarted(30000));

    const QString caption = "ZEMA - " + jsonText(demoLoginRecord(), "login_worker_realname");
    QStringList names;
    // The names of the last poll are kept for the suffix check below.
    QTRY_VERIFY_WITH_TIMEOUT((names = windowNames(display)).contains(caption), 30000);
    for (const QString& n : names)
        QVERIFY2(!n.endsWith(QString::fromUtf8(" — ZEMA")), qPrintable(n));

    zema.kill();
    zema.waitForFinished(30000);
    xvfb.kill();
    xvfb.waitForFinished(30000);
}

QTEST_GUILESS_MAIN(TestWindowTitles)
#include "tst_window_titles.moc"
