/*
 * Sets up the empty sales window's object name, title and starting size.
 */
#include "form_main.h"

namespace zema {

Form_Main::Form_Main(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("ZEMA"));
    resize(986, 536);
}

} // namespace zema
