#pragma once
// What an X display shows, as a test of the real programs under Xvfb sees it.
#include <QStringList>

namespace zema::test {

// The names of every window on the display (xwininfo); empty when it cannot be asked.
QStringList windowNames(const QString& display);

} // namespace zema::test
