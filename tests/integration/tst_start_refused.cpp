// A second cashier account starting the real Zema on a till folder another account works at
// (user switching, a second seat): a "ZEMA" box under a real X server says who has the till, and
// the program ends without touching the till's files.
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

class TestTillInUse : public QObject {
    Q_OBJECT
private slots:
    void anotherAccountIsToldWhoHasTheTill();
};

namespace {
QStringList windowNames(const QString& display) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("xwininfo", {"-root", "-tree"});
    if (!p.waitForFinished(30000)) return {};
    QStringList names;
    static const QRegularExpression named(R"re(0x[0-9a-f]+ "([^"]*)")re");
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch m = named.match(line);
        if (m.hasMatch()) names << m.captured(1);
    }
    return names;
}
} // namespace

void TestTillInUse::anotherAccountIsToldWhoHasTheTill() {
    if (::geteuid() != 0) QSKIP("a second account needs root to switch to");
    for (const char* tool : {"Xvfb", "xwininfo", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) QSKIP("no Xvfb, xwininfo or xdotool on this machine");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString till = dir.filePath("till");
    const QString runtime = dir.filePath("run");
    QVERIFY(QDir().mkpath(till) && QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The installed layout: programs elsewhere, the till folder shared by the shop's group.
    QVERIFY(::chown(QFile::encodeName(till).constData(), 0, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(till).constData(), 02770) == 0);

    // Cashier 61001 of the group has the till.
    QProcess holder;
    holder.start(LOCK_HOLDER, {"ZEMA", till, "61001", "65534"});
    auto stopHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished(30000);
    });
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));

    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    QVERIFY(xvfb.waitForStarted(30000));
    auto stopX = qScopeGuard([&] {
        xvfb.kill();
        xvfb.waitForFinished(30000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || (xvfb.waitForReadyRead(100) && xvfb.canReadLine()), 30000);
    const QString display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();

    QProcess zema;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("ZEMA_TILL_FOLDER", till);
    env.insert("QT_LOGGING_RULES", "zema.register.warning=true");
    env.insert("CUPS_SERVER", "/nonexistent/zema-test-cups.sock");
    zema.setProcessEnvironment(env);
    zema.start(QString(zema::test::tillDir()) + "/Zema", {});
    QVERIFY(zema.waitForStarted(30000));
    auto stopZema = qScopeGuard([&] {
        zema.kill();
        zema.waitForFinished(30000);
    });

    // The box, and nothing else: no sales window, no login.
    QTRY_VERIFY_WITH_TIMEOUT(windowNames(display).contains("ZEMA"), 30000);
    const QStringList names = windowNames(display);
    QVERIFY2(!names.contains("Login ZEMA"), qPrintable(names.join(", ")));
    for (const QString& n : names) QVERIFY2(!n.startsWith("ZEMA - "), qPrintable(n));

    // The cashier reads it and presses Enter: the program ends, the till's files untouched.
    QProcess key;
    QProcessEnvironment keyEnv = QProcessEnvironment::systemEnvironment();
    keyEnv.insert("DISPLAY", display);
    key.setProcessEnvironment(keyEnv);
    key.start("xdotool", {"search", "--name", "^ZEMA$", "windowfocus", "--sync", "key", "Return"});
    QVERIFY(key.waitForFinished(30000));
    QVERIFY(zema.waitForFinished(30000));
    QCOMPARE(zema.exitStatus(), QProcess::NormalExit);
    QCOMPARE(zema.exitCode(), 1);
    QVERIFY2(zema.readAllStandardError().contains("in use by account \"61001\""), "the holder is not named");
    const QStringList files = QDir(till).entryList(QDir::Files);
    QCOMPARE(files, QStringList{"ZEMA.lock"});
}

QTEST_GUILESS_MAIN(TestTillInUse)
#include "tst_till_in_use.moc"
