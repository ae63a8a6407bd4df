/*
 * Drives the customer pole display over a serial port and reads the settings afresh on each call.
 * displayInit opens or closes the port and starts a one-second timer whose handler shows the
 * greeting. showDisplay and showPaid fit their texts to the configured width and hand them to
 * send, which writes to an open port and otherwise only opens it. showPaid also starts a
 * one-minute timer that brings the greeting back. Each frame that is written, or that would have
 * been written with the display off, is kept in lastFrame_ and emitted as frameShown.
 */
#include "pole_display.h"

#include "display_text.h"

#include "common/named_timer.h"
#include "storage/settings.h"

#include <QTimer>

namespace zema {

PoleDisplay::PoleDisplay(QObject* parent) : QObject(parent), port_(this) {
    setObjectName(QStringLiteral("poleDisplay"));
    port_.setObjectName(QStringLiteral("VaComm1"));
    tmrDelayShowDisplay = namedTimer(this, "tmrDelayShowDisplay", 1000, true, &PoleDisplay::tmrDelayShowDisplayTimer);
    tmrGreetAfterSale = namedTimer(this, "tmrGreetAfterSale", 60000, true, &PoleDisplay::tmrGreetAfterSaleTimer);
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
    greet();
}

void PoleDisplay::tmrGreetAfterSaleTimer() {
    tmrGreetAfterSale->stop();
    greet();
}

void PoleDisplay::greet() {
    if (!port_.isOpen()) return;
    const QByteArray frame = displayFrame(kDisplayGreeting);
    port_.write(frame);
    publish(frame);
}

void PoleDisplay::showDisplay(const QString& first, const QString& second) {
    // Whatever comes next replaces the paid sale's figures.
    tmrGreetAfterSale->stop();
    const Settings s;
    send(s, composeDisplayText(first, second, s.integer(key::displayMaxChar)));
}

void PoleDisplay::showPaid(double cash, double change) {
    // Stopped before send: if send throws, start below is never reached, so no greeting can later
    // replace whatever is shown next.
    tmrGreetAfterSale->stop();
    const Settings s;
    send(s, paidDisplayText(cash, change, s.integer(key::displayMaxChar)));
    // Not a customer's total left up for the next one: the greeting once the minute is over.
    tmrGreetAfterSale->start();
}

void PoleDisplay::send(const Settings& s, const QString& text) {
    const int number = s.integer(key::comportNumber);
    const QByteArray frame = displayFrame(text);
    if (!s.boolean(key::customerDisplay)) {
        publish(frame);
        return;
    }
    if (port_.isOpen()) {
        port_.write(frame);
        publish(frame);
    } else {
        // The frame is dropped here, not queued; the display stays as it was until an update
        // arrives after the port is open.
        port_.setPortNumber(number);
        port_.open();
    }
}

void PoleDisplay::publish(const QByteArray& frame) {
    lastFrame_ = frame;
    emit frameShown(frame);
}

} // namespace zema
