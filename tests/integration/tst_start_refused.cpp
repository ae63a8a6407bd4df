// Starts of the real Zema that cannot use the till, each under a real X server: a "ZEMA" box says
// why, nothing else opens, and the program ends without touching the till's files.
// - another cashier account has the till (user switching, a second seat): the box names it;
// - an account outside the shop's group, sent to the till folder by the launcher;
// - the program started directly from its own read-only folder.
// Switching accounts needs root; elsewhere the test skips.
#include "tests/support/build_paths.h"
#include "tests/support/window_names.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using zema::test::windowNames;

class TestStartRefused : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void boxSaysWhy_data();
    void boxSaysWhy();

private:
    QProcess xvfb_;
    QString display_;
};

namespace {
bool chownMod(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray p = QFile::encodeName(path);
    return ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

// Two cashiers of the shop's group (gid 65534) and one account outside it; numeric accounts no
// passwd file names.
constexpr uid_t kSiti = 61001;
constexpr gid_t kShopGroup = 65534;
constexpr uid_t kOutsider = 61003;
} // namespace

void TestStartRefused::initTestCase() {
    if (::geteuid() != 0) QSKIP("a second account needs root to switch to");
    for (const char* tool : {"Xvfb", "xwininfo", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) QSKIP("no Xvfb, xwininfo or xdotool on this machine");
    xvfb_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    QVERIFY(xvfb_.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(xvfb_.canReadLine() || (xvfb_.waitForReadyRead(100) && xvfb_.canReadLine()), 30000);
    display_ = ":" + QString::fromUtf8(xvfb_.readLine()).trimmed();
}

void TestStartRefused::cleanupTestCase() {
    xvfb_.kill();
    xvfb_.waitForFinished(30000);
}

void TestStartRefused::boxSaysWhy_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("another account has the till") << "in use" << QByteArray("in use by account \"61001\"");
    QTest::newRow("account outside the group, through the launcher")
        << "outsider" << QByteArray("till folder not usable");
    QTest::newRow("started directly from its own folder") << "direct" << QByteArray("till folder not usable");
}

void TestStartRefused::boxSaysWhy() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, logged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString till = dir.filePath("till");
    const QString programs = dir.filePath("programs");
    const QString runtime = dir.filePath("run");
    QVERIFY(QDir().mkpath(till) && QDir().mkpath(programs) && QDir().mkpath(runtime));
    // The installed layout: the programs in a folder of root's, the till folder shared by the
    // shop's group and closed to everyone else.
    const QString exe = programs + "/Zema";
    const QByteArray source = QByteArray(zema::test::tillDir()) + "/Zema";
    if (::link(source.constData(), QFile::encodeName(exe).constData()) != 0)
        QVERIFY(QFile::copy(QString::fromLocal8Bit(source), exe));
    QVERIFY(QFile::copy(QString(zema::test::tillDir()) + "/database.db", programs + "/database.db"));
    QVERIFY(chownMod(till, 0, kShopGroup, 02770));

    const uid_t account = kind == "in use" ? 0 : kOutsider;
    QVERIFY(chownMod(runtime, account, account, 0700));

    QProcess holder;
    auto stopHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished(30000);
    });
    if (kind == "in use") {
        holder.start(LOCK_HOLDER, {"ZEMA", till, QString::number(kSiti), QString::number(kShopGroup)});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));
    }

    QProcess zema;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("HOME", runtime);
    env.insert("QT_LOGGING_RULES", "zema.register.warning=true");
    env.insert("CUPS_SERVER", "/nonexistent/zema-test-cups.sock");
    if (kind == "direct") {
        env.remove("ZEMA_TILL_FOLDER");
        zema.setWorkingDirectory(runtime);
    } else {
        env.insert("ZEMA_TILL_FOLDER", till);
        zema.setWorkingDirectory(kind == "in use" ? till : QStringLiteral("/"));
    }
    zema.setProcessEnvironment(env);
    if (account != 0) {
        zema.setChildProcessModifier([account] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(account) != 0 || ::setuid(account) != 0) ::_exit(3);
        });
    }
    zema.start(exe, {});
    QVERIFY(zema.waitForStarted(30000));
    auto stopZema = qScopeGuard([&] {
        zema.kill();
        zema.waitForFinished(30000);
    });

    // The box, and nothing else: no sales window, no login.
    QTRY_VERIFY_WITH_TIMEOUT(windowNames(display_).contains("ZEMA") || zema.state() == QProcess::NotRunning, 30000);
    const QStringList names = windowNames(display_);
    QVERIFY2(names.contains("ZEMA"), qPrintable(names.join(", ")));
    QVERIFY2(!names.contains("Login ZEMA"), qPrintable(names.join(", ")));
    for (const QString& n : names)
        QVERIFY2(!n.startsWith("ZEMA - "), qPrintable(n));

    // The cashier reads it and presses Enter: the program ends.
    QProcess key;
    QProcessEnvironment keyEnv = QProcessEnvironment::systemEnvironment();
    keyEnv.insert("DISPLAY", display_);
    key.setProcessEnvironment(keyEnv);
    key.start("xdotool", {"search", "--name", "^ZEMA$", "windowfocus", "--sync", "key", "Return"});
    QVERIFY(key.waitForFinished(30000));
    QVERIFY(zema.waitForFinished(30000));
    QCOMPARE(zema.exitStatus(), QProcess::NormalExit);
    QCOMPARE(zema.exitCode(), 1);
    const QByteArray errors = zema.readAllStandardError();
    QVERIFY2(errors.contains(logged), errors.constData());

    // Nothing was made: neither in the till folder nor beside the programs nor where it started.
    QCOMPARE(QDir(till).entryList(QDir::Files), kind == "in use" ? QStringList{"ZEMA.lock"} : QStringList());
    QCOMPARE(QDir(programs).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
             (QStringList{"database.db", "Zema"}));
    QCOMPARE(QDir(runtime).entryList({"*.db", "*.ini"}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestStartRefused)
#include "tst_start_refused.moc"
