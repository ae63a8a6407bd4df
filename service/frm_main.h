#pragma once
#include <QWidget>

namespace zema {

// The service program's window: never shown on the taskbar, no border.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
};

} // namespace zema
