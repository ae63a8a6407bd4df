#pragma once
// The customer pole display: its port, the greeting timer and the updates the sales window
// asks for. Settings are read afresh by every operation. Port errors are not caught here: they
// reach the caller (and the program's error box), which stops there.
#include "com_port.h"

#include <QObject>

class QTimer;

namespace zema {

class Settings;

class PoleDisplay : public QObject {
    Q_OBJECT
public:
    explicit PoleDisplay(QObject* parent = nullptr);

    // Display switched on: opens the port with the stored number unless it is open already
    // (a changed number waits for the next open), then starts the greeting timer.
    // Switched off: closes the port.
    void displayInit();
    // Display on and port open: sends the two texts. Port closed: opens it and shows nothing;
    // the next call shows its texts. Display off: the port is left alone.
    void showDisplay(const QString& first, const QString& second);
    // The greeting, when the port is open.
    void tmrDelayShowDisplayTimer();
    // After a payment: the cash and the change (paidDisplayText), under the same rules as
    // showDisplay. They stay until the next update (the next sale's first line) or, a minute on,
    // the greeting.
    void showPaid(double cash, double change);
    // A minute after a payment with nothing shown since: the greeting, when the port is open.
    void tmrGreetAfterSaleTimer();

    bool portOpen() const { return port_.isOpen(); }
    QString deviceLabel() const { return port_.deviceLabel(); }
    // The last update, as sent (or as it would have been sent with the display off).
    QByteArray lastFrame() const { return lastFrame_; }

    QTimer* tmrDelayShowDisplay = nullptr; // 1000 ms, one-shot
    QTimer* tmrGreetAfterSale = nullptr;   // 60000 ms, one-shot, started by showPaid

signals:
    // Every update after the port took it; with the display off, every update it would have
    // been sent, so a shop without a display can watch the texts on screen.
    void frameShown(const QByteArray& frame);

private:
    // Display on and port open: sent. Port closed: opened, nothing shown. Off: only published.
    void send(const Settings& settings, const QString& text);
    void greet();
    void publish(const QByteArray& frame);

    ComPort port_;
    QByteArray lastFrame_;
};

} // namespace zema
