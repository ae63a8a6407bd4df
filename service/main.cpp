#include "common/instance_lock.h"
#include "service/frm_main.h"

#include <QApplication>

int main(int argc, char** argv) {
    if (!zema::acquireInstanceLock(QStringLiteral("VerkoIDServices"))) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VerkoIDServices"));
    QApplication::setQuitOnLastWindowClosed(false);
    zema::frmMain window; // hidden: the program has no visible window
    return app.exec();
}
