#include "service_main.h"

#include "frm_main.h"

#include "ipc/channel.h"
#include "ipc/messages.h"

#include "common/instance_lock.h"
#include "common/logging.h"
#include "common/termination.h"

#include <QGuiApplication>
#include <exception>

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
