#include "key_state.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

namespace zema {

KeyState::KeyState(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyState::~KeyState() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void KeyState::sample() {
    if (QApplication::activeModalWidget()) {
        clear();
        return;
    }
    sampled_ = down_ | tapped_;
    tapped_.clear();
}

bool KeyState::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A tap made while a modal dialog is open belongs to it and is not kept for later.
        if (QApplication::activeModalWidget()) break;
        const int key = static_cast<QKeyEvent*>(event)->key();
        down_.insert(key);
        tapped_.insert(key);
        break;
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (!k->isAutoRepeat()) down_.remove(k->key());
        break;
    }
    case QEvent::ApplicationDeactivate:
        // Releases made while another program has the keyboard never reach us.
        down_.clear();
        tapped_.clear();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zema
