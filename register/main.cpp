#include "register/form_main.h"
#include "register/service_link.h"
#include "register/windows.h"

#include "ipc/channel.h"
#include "ipc/messages.h"

#include "common/error_app.h"
#include "common/instance_lock.h"

int main(int argc, char** argv) {
    // A second start ends silently.
    if (!zema::acquireInstanceLock(QStringLiteral("ZEMA"))) return 0;
    zema::ErrorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEMA"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZEMA"));
    QApplication::setFont(zema::windowFont(QStringLiteral("MS Sans Serif"), 11));
    // Without the channel the till works on; the service program's messages are then lost.
    zema::ipc::MessageChannel channel;
    channel.join(zema::ipc::kPort);
    zema::Form_Main mainWindow;
    zema::createWindows(mainWindow);
    zema::connectServiceChannel(mainWindow, channel);
    mainWindow.show();
    mainWindow.activateWindow();
    return app.exec();
}
