// The two shipped programs as they run at a till: the real Zema started in its own till folder
// copy and runtime folder starts the real VerkoIDServices beside it; a termination request to
// Zema closes its window, which ends the service program too. A second start of either program on
// the same till folder ends at once, also from another runtime folder.
#include "ipc/channel.h"
#include "ipc/messages.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using zema::test::processesOf;

class TestProgramsProcess : public QObject {
    Q_OBJECT
private slots:
    void zemaStartsTheServiceAndEndsIt();
};

void TestProgramsProcess::zemaStartsTheServiceAndEndsIt() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString till = dir.filePath("till");
    const QString runtime = dir.filePath("run");
    QVERIFY(QDir().mkpath(till));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const char* name : {"Zema", "VerkoIDServices", "database.db"})
        QVERIFY2(QFile::copy(QString(zema::test::tillDir()) + "/" + name, till + "/" + name), name);
    const QString service = till + "/VerkoIDServices";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime);
    QProcess zema;
    zema.setProcessEnvironment(env);
    zema.setWorkingDirectory(till);
    zema.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zema.start(till + "/Zema", {});
    QVERIFY2(zema.waitForStarted(30000), qPrintable(zema.errorString()));

    // This test watches the port as a third member.
    zema::ipc::MessageChannel watcher;
    QVERIFY(watcher.join(zema::ipc::kPort, runtime));
    auto cleanUp = qScopeGuard([&] {
        zema.kill();
        zema.waitForFinished(30000);
        for (qint64 pid : processesOf(service))
            ::kill(pid_t(pid), SIGKILL);
    });

    // Two seconds after its window shows, Zema starts the service program from its own folder.
    QTRY_COMPARE_WITH_TIMEOUT(processesOf(service).size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.memberCount(), 2, 30000);
    const QList<qint64> running = processesOf(service);

    // A second start ends (after its second of waiting) and leaves the running one alone.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(till);
    second.start(service, {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(processesOf(service), running);

    // The till folder holds one copy whoever starts it: a start with another runtime folder (as
    // a second account or seat has) ends too, for both programs, and the running ones go on.
    const QString otherRuntime = dir.filePath("run2");
    QVERIFY(QDir().mkpath(otherRuntime));
    QVERIFY(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment otherEnv = env;
    otherEnv.insert("XDG_RUNTIME_DIR", otherRuntime);
    for (const QString& program : {till + "/Zema", service}) {
        QProcess again;
        again.setProcessEnvironment(otherEnv);
        again.setWorkingDirectory(till);
        again.start(program, {});
        QVERIFY(again.waitForFinished(30000));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
    }
    QCOMPARE(zema.state(), QProcess::Running);
    QCOMPARE(processesOf(service), running);
    QCOMPARE(watcher.memberCount(), 2);

    // Logout or shutdown: Zema closes as its window's close does, and says "EXIT".
    zema.terminate();
    QVERIFY(zema.waitForFinished(30000));
    QCOMPARE(zema.exitStatus(), QProcess::NormalExit);
    QTRY_VERIFY_WITH_TIMEOUT(processesOf(service).isEmpty(), 30000);
    QCOMPARE(watcher.memberCount(), 0);
}

QTEST_GUILESS_MAIN(TestProgramsProcess)
#include "tst_programs_process.moc"
