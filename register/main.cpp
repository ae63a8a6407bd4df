#include "common/instance_lock.h"
#include "register/form_main.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A second start ends silently.
    if (!zema::acquireInstanceLock(QStringLiteral("ZEMA"))) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEMA"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZEMA"));
    zema::Form_Main mainWindow;
    mainWindow.show();
    return app.exec();
}
