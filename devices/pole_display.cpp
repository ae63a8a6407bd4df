#include "pole_display.h"

#include "display_text.h"

#include "common/named_timer.h"
#include "common/settings.h"

#include <QTimer>

namespace zema {

PoleDisplay::PoleDisplay(QObject* parent) : QObject(parent), port_(this) {
    setObjectName(QStringLiteral("poleDisplay"));
    port_.setObjectName(QStringLiteral("VaComm1"));
    tmrDelayShowDisplay = namedTimer(this, "tmrDelayShowDisplay", 1000, true, &PoleDisplay::tmrDelayShowDisplayTimer);
}

void PoleDisplay::displayInit() {
    const Settings s;
    const int number = s.integer(key::comportNumber);
    if (s.boolean(key::customerDisplay)) {
        if (!port_.isOpen()) {
            port_.setPortNumber(number);
            port_.open();
        }
        tmrDelayShowDisplay->start();
    } else {
        port_.close();
    }
}

void PoleDisplay::tmrDelayShowDisplayTimer() {
    tmrDelayShowDisplay->stop();
    if (!port_.isOpen()) return;
    const QByteArray frame = displayFrame(kDisplayGreeting);
    port_.write(frame);
    publish(frame);
}

void PoleDisplay::showDisplay(const QString& first, const QString& second) {
    const Settings s;
    const int width = s.integer(key::displayMaxChar);
    const int number = s.integer(key::comportNumber);
    const QByteArray frame = displayFrame(composeDisplayText(first, second, width));
    if (!s.boolean(key::customerDisplay)) {
        publish(frame);
        return;
    }
    if (port_.isOpen()) {
        port_.write(frame);
        publish(frame);
    } else {
        port_.setPortNumber(number);
        port_.open();
    }
}

void PoleDisplay::publish(const QByteArray& frame) {
    lastFrame_ = frame;
    emit frameShown(frame);
}

} // namespace zema
