#include "service_main.h"

#include "frm_main.h"

#include "ipc/channel.h"
#include "ipc/messages.h"

#include "common/instance_lock.h"
#include "common/logging.h"
#include "common/reported.h"
#include "common/termination.h"

#include <QGuiApplication>

namespace zema {

namespace {

// The program shows nothing, also when an error escapes a handler: it is logged and the program
// goes on.
class ServiceApplication : public QGuiApplication {
public:
    ServiceApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {
        setErrorReporter([](const QString& text) { qCWarning(lcSync) << "error in the service program:" << text; });
    }
    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        runReported([&] { handled = QGuiApplication::notify(receiver, event); });
        return handled;
    }
};

} // namespace

int runService(int argc, char** argv, const ServiceStart& start) {
    // One copy per till folder, before anything is made. The program shows nothing: a start while
    // another account holds the till ends as silently as a second start (the lock logs it).
    if (acquireInstanceLock(QStringLiteral("VerkoIDServices")).start != InstanceStart::Run) return 0;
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
    onTerminationRequest(&form, [&form] {
        if (form.FormCloseQuery()) {
            form.FormClose();
            QCoreApplication::quit();
        }
    });
    form.FormShow();
    return app.exec();
}

} // namespace zema
