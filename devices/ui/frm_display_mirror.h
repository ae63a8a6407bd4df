#pragma once
// An on-screen copy of the pole display: two rows of 20 characters in a display-like font,
// showing what the last update put on the display, updated live. It only listens: what goes
// to the port is the same whether it is open or not.
#include <QWidget>

class QLabel;

namespace zema {

class PoleDisplay;

class frmDisplayMirror : public QWidget {
    Q_OBJECT
public:
    explicit frmDisplayMirror(PoleDisplay& display, QWidget* parent = nullptr);

    // The two rows as shown, 20 characters each.
    QStringList rows() const;

    QLabel* lblRows[2] = {};

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showFrame(const QByteArray& frame);

    QPoint dragOffset_;
};

} // namespace zema
