/*
 * Runs a cupsd of its own in a temporary folder, with its own two configuration files and a Unix
 * socket to listen on. The environment points the CUPS library and the command-line tools started
 * by run() at that socket. Queues are added with lpadmin and deliver over a raw socket to a local
 * TCP port. A JobReceiver listening there keeps the bytes of each connection as one job. start()
 * must succeed before addPrinter, rejectJobs, removePrinter or jobs are called.
 */
#include "tests/support/private_cups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cups/cups.h>
#include <sys/prctl.h>

namespace zema::test {

namespace {
// Truncates any earlier contents; returns false when opening or writing fails.
bool writeFile(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(text.toUtf8()) >= 0;
}
} // namespace

// The scheduler's folders live under the system temporary folder (not one a test redirects)
// and must be readable by the "lp" account its backends run as.
PrivateCups::PrivateCups() : dir_(QDir::tempPath() + QStringLiteral("/zema-cups-XXXXXX")) {}

// Stopping in the destructor ends the scheduler even without an explicit stop(). A second stop is
// harmless, since stop() returns at once when nothing runs.
PrivateCups::~PrivateCups() { stop(); }

QString PrivateCups::start() {
    // The temporary folder is invalid when it could not be created.
    if (!dir_.isValid()) return QStringLiteral("cannot make a temporary folder");
    if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd"))) return QStringLiteral("/usr/sbin/cupsd is not installed");
    const QString d = dir_.path();
    // These are the folders that cups-files.conf below points at, plus a home and a tmp of its
    // own.
    for (const char* sub : {"root", "spool", "cache", "state", "tmp", "log", "home"})
        QDir(d).mkpath(QString::fromLatin1(sub));
    // Owner may read, write and enter; group and others may read and enter.
    QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // A socket path given to Listen makes cupsd listen on a Unix socket, so it does not clash with
    // a system scheduler's port.
    const QString socket = d + QStringLiteral("/cups.sock");
    // With no authentication and every location open to all, lpadmin works for this unprivileged
    // user.
    writeFile(d + QStringLiteral("/root/cupsd.conf"),
              QStringLiteral("Listen %1\n"
                             "LogLevel warn\n"
                             "WebInterface No\n"
                             "Browsing Off\n"
                             "DefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(socket));
    // Every file and folder the scheduler uses is kept under d, and its backends run as lp.
    writeFile(
        d + QStringLiteral("/root/cups-files.conf"),
        QStringLiteral(
            "ServerRoot %1/root\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
            "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
            "PageLog %1/log/page_log\nPrintcap %1/state/printcap\nUser lp\nGroup lp\nSystemGroup root\nFileDevice No\n")
            .arg(d));

    // HOME is moved so the user's own lpoptions default is not read. LPDEST and PRINTER are unset
    // because they would override the default queue set here.
    qputenv("CUPS_SERVER", socket.toUtf8());
    qputenv("HOME", (d + QStringLiteral("/home")).toUtf8());
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    cupsSetServer(nullptr); // read CUPS_SERVER again

    // Merged channels let readAll below report both the standard output and the error output of a
    // cupsd that ended.
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // A test that dies takes its scheduler with it.
    cupsd_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -f keeps cupsd in the foreground, so the process QProcess started is the scheduler itself
    // and stop() can end it.
    cupsd_.start(QStringLiteral("/usr/sbin/cupsd"), {"-f", "-c", d + QStringLiteral("/root/cupsd.conf"), "-s",
                                                     d + QStringLiteral("/root/cups-files.conf")});
    if (!cupsd_.waitForStarted(5000)) return QStringLiteral("cupsd did not start: ") + cupsd_.errorString();
    // Polls lpstat -r every 100 ms for up to 15 s, and gives up early if cupsd has exited.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        int code = -1;
        const QString out = run(QStringLiteral("lpstat"), {"-r"}, &code);
        if (code == 0 && out.contains(QStringLiteral("is running"))) return QString();
        if (cupsd_.state() != QProcess::Running)
            return QStringLiteral("cupsd ended: ") + QString::fromLocal8Bit(cupsd_.readAll());
        QThread::msleep(100);
    }
    return QStringLiteral("cupsd did not answer lpstat -r");
}

void PrivateCups::stop() {
    // Does nothing when the scheduler was never started or has already ended.
    if (cupsd_.state() == QProcess::NotRunning) return;
    cupsd_.terminate(); // SIGTERM to its own process id
    // It gets 5 s to end after SIGTERM, then is killed and given another 2 s.
    if (!cupsd_.waitForFinished(5000)) {
        cupsd_.kill();
        cupsd_.waitForFinished(2000);
    }
}

// Waits up to 15 s. A timeout kills the program and reports code -1 with empty output, and a crash
// also reports -1. The output is standard output and error output together. exitCode may be null.
QString PrivateCups::run(const QString& program, const QStringList& args, int* exitCode) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        if (exitCode) *exitCode = -1;
        return QString();
    }
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// A driver in the least it takes: one paper size and a filter line that passes PDF through.
const char* const kPassThroughPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ZEMATEST.PPD"
*Manufacturer: "Zema"
*Product: "(Zema Test Receipt)"
*ModelName: "Zema Test Receipt"
*ShortNickName: "Zema Test Receipt"
*NickName: "Zema Test Receipt"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: X80MMY200MM
*PageSize X80MMY200MM/80 x 200 mm: "<</PageSize[227 567]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: X80MMY200MM
*PageRegion X80MMY200MM/80 x 200 mm: "<</PageSize[227 567]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: X80MMY200MM
*ImageableArea X80MMY200MM/80 x 200 mm: "0 0 227 567"
*DefaultPaperDimension: X80MMY200MM
*PaperDimension X80MMY200MM/80 x 200 mm: "227 567"
)PPD";

bool PrivateCups::addPrinter(const QString& name, quint16 port, bool makeDefault, Queue kind) {
    int code = -1;
    QStringList args = {"-p", name, "-E", "-v", QStringLiteral("socket://127.0.0.1:%1").arg(port)};
    if (kind == Queue::Raw) {
        args << "-m"
             << "raw";
    } else {
        // The driver file is written again at the same path on each call.
        const QString ppd = dir_.path() + QStringLiteral("/pass-through.ppd");
        if (!writeFile(ppd, QString::fromLatin1(kPassThroughPpd))) return false;
        args << "-P" << ppd;
    }
    run(QStringLiteral("lpadmin"), args, &code);
    if (code != 0) return false;
    // The default is set only after the queue was added; the result is the exit code of the last
    // lpadmin run.
    if (makeDefault) run(QStringLiteral("lpadmin"), {"-d", name}, &code);
    return code == 0;
}

// The queue stays, but it refuses new jobs.
bool PrivateCups::rejectJobs(const QString& name) {
    int code = -1;
    run(QStringLiteral("cupsreject"), {name}, &code);
    return code == 0;
}

bool PrivateCups::removePrinter(const QString& name) {
    int code = -1;
    run(QStringLiteral("lpadmin"), {"-x", name}, &code);
    return code == 0;
}

QList<PrivateCups::Job> PrivateCups::jobs(const QString& printer) const {
    cups_job_t* list = nullptr;
    const QByteArray name = printer.toUtf8();
    const int n =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, printer.isEmpty() ? nullptr : name.constData(), 0, CUPS_WHICHJOBS_ALL);
    QList<Job> out;
    for (int i = 0; i < n; ++i)
        out.append({list[i].id, QString::fromUtf8(list[i].title), QString::fromUtf8(list[i].format)});
    cupsFreeJobs(n, list);
    // Sorted by ascending id, which is the order the jobs were submitted in.
    std::sort(out.begin(), out.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return out;
}

JobReceiver::JobReceiver() {
    // Port 0 lets the system pick a free port.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // Takes every pending connection, since one signal can stand for several.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            // One buffer per connection is shared by the two handlers below and freed in finish.
            auto* buffer = new QByteArray;
            connect(s, &QTcpSocket::readyRead, s, [s, buffer] { buffer->append(s->readAll()); });
            // The backend shuts its sending side when the job is through; then the job is whole.
            auto finish = [this, s, buffer] {
                // Both readChannelFinished and disconnected can fire for one socket. The "done"
                // property makes sure the job is appended once and the buffer freed once.
                if (s->property("done").toBool()) return;
                s->setProperty("done", true);
                // Takes any bytes not yet read before the job is stored.
                buffer->append(s->readAll());
                received.append(*buffer);
                delete buffer;
                s->disconnectFromHost();
                // deleteLater, because this runs inside one of the socket's own signals.
                s->deleteLater();
            };
            connect(s, &QTcpSocket::readChannelFinished, s, finish);
            connect(s, &QTcpSocket::disconnected, s, finish);
        }
    });
}

} // namespace zema::test
