#pragma once
#include <QMainWindow>

namespace zema {

// The sales window.
class Form_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Form_Main(QWidget* parent = nullptr);
};

} // namespace zema
