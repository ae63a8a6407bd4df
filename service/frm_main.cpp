#include "frm_main.h"

namespace zema {

frmMain::frmMain(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("VerkoIDServices"));
}

} // namespace zema
