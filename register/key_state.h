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
    bool isDown(int key) const { return down_.contains(key); }
    void clear() { down_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<int> down_;
};

} // namespace zema
