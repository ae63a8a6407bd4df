/*
 * Draws a ring of twelve dots whose opacity fades behind a moving head dot; an 80 ms timer
 * advances step_ and repaints.
 */
#include "busy_indicator.h"

#include <QPainter>
#include <QtMath>

namespace zema {

namespace {
constexpr int kDots = 12;
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aniWait"));
    setFixedSize(sizeHint());
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kDots;
        update();
    });
}

void BusyIndicator::setAnimate(bool on) {
    if (on) timer_.start();
    else timer_.stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    // At 48×48 the radius is 24 − 5 = 19, so a dot of radius 4 reaches 23 and stays inside the
    // widget.
    const double r = qMin(width(), height()) / 2.0 - 5;
    for (int i = 0; i < kDots; ++i) {
        // The head dot (i == step_) has age 0 and full opacity; with step_ 3, dot 4 has age 11 and
        // alpha 1/12.
        const int age = (step_ - i + kDots) % kDots;
        QColor color(30, 90, 170);
        color.setAlphaF(1.0 - age / double(kDots));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        // Angle in radians; dot 3 sits at π/2.
        const double a = 2 * M_PI * i / kDots;
        p.drawEllipse(c + QPointF(r * qCos(a), r * qSin(a)), 4, 4);
    }
}

} // namespace zema
