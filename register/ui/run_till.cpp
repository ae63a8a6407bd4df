#include "run_till.h"

#include "form_main.h"
#include "service_link.h"
#include "windows.h"

#include "ipc/channel.h"
#include "ipc/messages.h"
#include "storage/ledger.h"

#include "common/instance_lock.h"
#include "common/termination.h"
#include "storage/till_files.h"
#include "storage/till_number.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"

namespace zema {

int runTill(int argc, char** argv, const TillStart& start) {
    // One copy per till folder. A second start from this account ends silently; from another
    // account it says who has the till, so nobody waits for a window that never comes.
    const zema::InstanceLock lock = zema::acquireInstanceLock(QStringLiteral("ZEMA"));
    if (lock.start == zema::InstanceStart::AlreadyRunning) return 0;
    zema::ErrorApplication app(argc, argv);
    zema::ErrorApplication::setProgramName(QStringLiteral("ZEMA"));
    if (lock.start == zema::InstanceStart::InUseByOther) {
        zema::informUser(zema::tillInUseMessage(lock.holder));
        return 1;
    }
    // A folder this account cannot write would only fail later, one error box at a time.
    if (const QString problem = zema::tillFolderProblem(); !problem.isEmpty()) {
        zema::informUser(problem);
        return 1;
    }
    // A sale committed just before a crash still goes to the server.
    zema::markLedgerPendingAtStart();
    // A till the store server gives no number draws its own at the first start and keeps it.
    zema::tillNumber();
    QApplication::setFont(zema::windowFont(QStringLiteral("MS Sans Serif"), 11));
    // Without the channel the till works on; the service program's messages are then lost.
    zema::ipc::MessageChannel channel;
    channel.join(zema::ipc::kPort);
    zema::Form_Main mainWindow;
    zema::createWindows(mainWindow);
    zema::connectServiceChannel(mainWindow, channel);
    // Logout or shutdown closes the window as the cashier would, so the service program ends too.
    zema::onTerminationRequest(&mainWindow, [&mainWindow] { mainWindow.close(); });
    mainWindow.showOnScreen();
    mainWindow.activateWindow();
    if (start.shown) start.shown(mainWindow);
    return app.exec();
}

} // namespace zema
