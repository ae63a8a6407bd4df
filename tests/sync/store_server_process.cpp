/*
 * Runs the store server binary as a child process for tests, keeping its password file, data
 * folder and CA certificate in the object's own temporary directory. start() writes the demo
 * password, launches the server on port 0 and reads its standard output until the listening line
 * yields the base URL and the chosen port. stop(), which the destructor also calls, ends the
 * process. admin() runs the same binary as a separate short-lived process on the same data folder,
 * and addAccount(), fault() and clearFaults() are wrappers over it. closedPort() picks a local
 * port with no listener.
 */
#include "store_server_process.h"
#include "tests/support/build_paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <stdexcept>

namespace zema::test {

StoreServerProcess::StoreServerProcess(QStringList extra, bool testFaults)
    : extra_(std::move(extra)), testFaults_(testFaults) {}

StoreServerProcess::~StoreServerProcess() { stop(); }

QString StoreServerProcess::program() {
    return QString(zema::test::binaryDir()) + QStringLiteral("/tools/store-server/zema-store-server");
}

bool StoreServerProcess::start() {
    const QString passwordFile = dir_.filePath(QStringLiteral("demo-password"));
    QFile pw(passwordFile);
    // The password reaches the server through a file holding one line with a trailing newline; a
    // write of zero bytes counts as failure, just like an open error.
    if (!pw.open(QIODevice::WriteOnly) || pw.write(kPassword.toUtf8() + '\n') <= 0) {
        failure_ = QStringLiteral("cannot write ") + passwordFile;
        return false;
    }
    pw.close();
    // Port 0 lets the server choose a free port, which is read back from its output below;
    // --ca-out writes the certificate that trustIn() later copies.
    QStringList args{QStringLiteral("--data"),
                     dir_.filePath(QStringLiteral("data")),
                     QStringLiteral("serve"),
                     QStringLiteral("--port"),
                     QStringLiteral("0"),
                     QStringLiteral("--ca-out"),
                     caFile(),
                     QStringLiteral("--demo-user"),
                     kUser,
                     QStringLiteral("--demo-password-file"),
                     passwordFile};
    if (testFaults_) args << QStringLiteral("--test-faults");
    // extra_ goes after all the fixed options, so setExtra() can add options for the next start on
    // the same data.
    args += extra_;
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start(program(), args);
    if (!proc_.waitForStarted(5000)) {
        failure_ = proc_.errorString();
        return false;
    }
    QByteArray out;
    const QRegularExpression re(QStringLiteral("listening on (https://\\S+:(\\d+)/zema_pc/)"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // Waits in 200 ms slices so the 30 s deadline keeps being checked; it leaves the loop
        // early only when no data came and the process is no longer running.
        if (!proc_.waitForReadyRead(200) && proc_.state() != QProcess::Running) break;
        out += proc_.readAllStandardOutput();
        // All output gathered so far is matched each time, because the listening line can arrive
        // split over several reads.
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            baseUrl_ = m.captured(1);
            port_ = m.captured(2).toInt();
            return true;
        }
    }
    // On time-out or exit, failure() holds everything read from standard output plus whatever is
    // left on standard error.
    failure_ = QString::fromUtf8(out + proc_.readAllStandardError());
    return false;
}

void StoreServerProcess::stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    // terminate() asks the server to quit; only if it is still running after 3 s is it killed.
    if (!proc_.waitForFinished(3000)) {
        proc_.kill();
        proc_.waitForFinished(3000);
    }
}

bool StoreServerProcess::trustIn(const QString& tillFolder) const {
    const QString target = tillFolder + QStringLiteral("/server-ca.pem");
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    return QFile::copy(caFile(), target);
}

QString StoreServerProcess::admin(const QStringList& args, const QByteArray& input) const {
    QProcess p;
    p.start(program(), QStringList{QStringLiteral("--data"), dir_.filePath(QStringLiteral("data"))} + args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    // A time-out, a crash or a non-zero exit code all throw, carrying the command words and the
    // tool's standard error.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("admin command failed: " + args.join(u' ').toStdString() + ": " +
                                 p.readAllStandardError().toStdString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

void StoreServerProcess::addAccount(const QString& user, const QString& password, const QStringList& extra) const {
    admin(QStringList{QStringLiteral("add-account"), user} + extra, password.toUtf8() + '\n');
}

void StoreServerProcess::fault(const QString& endpoint, const QString& kind, const QString& arg, int times) const {
    admin({QStringLiteral("fault"), endpoint, kind, arg, QStringLiteral("--times"), QString::number(times)});
}

void StoreServerProcess::clearFaults() const { admin({QStringLiteral("fault-clear")}); }

int closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    return port;
}

} // namespace zema::test
