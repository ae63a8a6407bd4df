#pragma once
// The timers the system names: a QTimer with that object name and interval. A one-shot timer is
// stopped before its handler runs, so a handler that starts it again gets a fresh period.
#include "reported.h"

#include <QObject>
#include <QTimer>

namespace zema {

QTimer* namedTimer(QObject* owner, const char* name, int intervalMs, bool singleShot = true);

// The same, with its handler connected on the owner's thread; the handler's errors are reported.
template <typename Owner>
QTimer* namedTimer(Owner* owner, const char* name, int intervalMs, bool singleShot, void (Owner::*handler)()) {
    QTimer* t = namedTimer(static_cast<QObject*>(owner), name, intervalMs, singleShot);
    QObject::connect(t, &QTimer::timeout, owner, reported(owner, handler));
    return t;
}

} // namespace zema
