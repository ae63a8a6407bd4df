#pragma once
// The animated "please wait" wheel of the login and download dialogs.
#include <QTimer>
#include <QWidget>

namespace zema {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    void setAnimate(bool on);
    bool animate() const { return timer_.isActive(); }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer timer_;
    int step_ = 0;
};

} // namespace zema
