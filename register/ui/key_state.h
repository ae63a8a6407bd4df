#pragma once
// Which keys are held down right now, as seen by any window of the program. Installed as an
// application-wide event filter; the keyboard timer samples it.
#include <QObject>
#include <QSet>

namespace zema {

class KeyState : public QObject {
    Q_OBJECT
public:
    explicit KeyState(QObject* parent = nullptr);
    ~KeyState() override;
    // Takes a sample: the keys held now plus those pressed since the last sample, so a tap that
    // falls between two samples still counts once. While a modal dialog is open the sample is
    // empty and everything is forgotten: the keys belong to that dialog, and a release made then
    // may never reach us (key events to a window blocked by a modal dialog are dropped), so a
    // key must not stay "down" after it closes.
    void sample();
    // Down in the current sample.
    bool isDown(int key) const { return sampled_.contains(key); }
    void clear() {
        down_.clear();
        tapped_.clear();
        sampled_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<int> down_;
    QSet<int> tapped_;
    QSet<int> sampled_;
};

} // namespace zema
