/*
 * Creates the timer as a child of owner, so it is deleted with it, set up but not started.
 */
#include "named_timer.h"

namespace zema {

QTimer* namedTimer(QObject* owner, const char* name, int intervalMs, bool singleShot) {
    auto* t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    t->setSingleShot(singleShot);
    return t;
}

} // namespace zema
