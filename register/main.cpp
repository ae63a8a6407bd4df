#include "register/form_main.h"
#include "register/service_link.h"
#include "register/windows.h"

#include "checkout/ledger.h"
#include "ipc/channel.h"
#include "ipc/messages.h"

#include "common/error_app.h"
#include "common/instance_lock.h"
#include "common/message_box.h"
#include "common/termination.h"
#include "common/till_files.h"
#include "common/till_number.h"

#ifdef ZEMA_TEST_DRIVER
#include "common/net.h"
#include "tests/integration/pay_driver.h"
#include "tests/power/power_cut.h"
#endif

#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv) {
#ifdef ZEMA_TEST_DRIVER
    zema::test::installPowerCutFromEnvironment();
#endif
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
#ifdef ZEMA_TEST_DRIVER
    // The test build logs in and downloads from the test's store server.
    if (qEnvironmentVariableIsSet("ZEMA_TEST_SERVER_URL"))
        zema::setServerBaseUrlForTesting(qEnvironmentVariable("ZEMA_TEST_SERVER_URL"));
#endif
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
#ifdef ZEMA_TEST_DRIVER
    zema::test::startPayDriver(mainWindow);
#endif
    // The start-up benchmark's signal: the window is up with the open sale loaded (the show
    // loads it). Off unless its environment asks.
    if (qEnvironmentVariableIsSet("ZEMA_BENCH_REPORT_SHOWN"))
        QTimer::singleShot(0, &mainWindow, [&mainWindow] {
            std::printf("shown %d\n", mainWindow.ui.lvCart->topLevelItemCount());
            std::fflush(stdout);
        });
    return app.exec();
}
