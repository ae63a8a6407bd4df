#include "register/form_main.h"
#include "register/windows.h"

#include "common/error_app.h"
#include "common/instance_lock.h"

int main(int argc, char** argv) {
    // A second start ends silently.
    if (!zema::acquireInstanceLock(QStringLiteral("ZEMA"))) return 0;
    zema::ErrorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEMA"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZEMA"));
    QApplication::setFont(zema::windowFont(QStringLiteral("MS Sans Serif"), 11));
    zema::Form_Main mainWindow;
    zema::createWindows(mainWindow);
    mainWindow.show();
    mainWindow.activateWindow();
    return app.exec();
}
