#pragma once
// The customer pole display: its port, the greeting timer and the updates the sales window
// asks for. Settings are read afresh by every operation. Port errors are not caught here: they
// reach the caller (and the program's error box), which stops there.
#include "com_port.h"

#include <QObject>

class QTimer;

namespace zema {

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

    bool portOpen() const { return port_.isOpen(); }
    QString deviceLabel() const { return port_.deviceLabel(); }
    // The last update, as sent (or as it would have been sent with the display off).
    QByteArray lastFrame() const { return lastFrame_; }

    QTimer* tmrDelayShowDisplay = nullptr; // 1000 ms, one-shot

signals:
    // Every update after the port took it; with the display off, every update it would have
    // been sent, so a shop without a display can watch the texts on screen.
    void frameShown(const QByteArray& frame);

private:
    void publish(const QByteArray& frame);

    ComPort port_;
    QByteArray lastFrame_;
};

} // namespace zema
