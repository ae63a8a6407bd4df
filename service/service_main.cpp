#include "service_main.h"

#include "frm_main.h"

#include "ipc/channel.h"
#include "ipc/messages.h"

#include "common/instance_lock.h"
#include "common/logging.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace zema {

namespace {

// The program shows nothing, also when an error escapes an event handler: it is logged and the
// program goes on.
class ServiceApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QGuiApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            qCWarning(lcSync) << "error in the service program:" << e.what();
        } catch (...) {
            qCWarning(lcSync) << "unknown error in the service program";
        }
        return false;
    }
};

// A termination request of the system (SIGTERM, SIGINT, SIGHUP) reaches the UI thread as the
// frame's close events.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void closeOnTerminationRequest(frmMain& form) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        if (form.FormCloseQuery()) {
            form.FormClose();
            QCoreApplication::quit();
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

} // namespace

int runService(int argc, char** argv, const ServiceStart& start) {
    // A second start ends at once, before anything is made.
    if (!acquireInstanceLock(QStringLiteral("VerkoIDServices"))) return 0;
    ServiceApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("VerkoIDServices"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VerkoIDServices"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    ipc::MessageChannel channel;
    // Without the channel the cashier program could never end this program: do not run.
    if (!channel.join(ipc::kPort)) return 0;
    // The cashier program leaves the channel before it sends "EXIT". Finding nobody on the port
    // after joining means it ended while this program was starting, and the "EXIT" went by.
    if (channel.memberCount() == 0) {
        qCWarning(lcIpc) << "no cashier program on the port: the service program ends";
        return 0;
    }

    frmMain form(channel);
    if (start.refreshIntervalMs > 0) form.setRefreshIntervalForTesting(start.refreshIntervalMs);
    closeOnTerminationRequest(form);
    form.FormShow();
    return app.exec();
}

} // namespace zema
