/*
 * Asks xwininfo for the window tree of the given display and picks out each quoted window name.
 */
#include "tests/support/window_names.h"

#include <QProcess>
#include <QRegularExpression>

namespace zema::test {

QStringList windowNames(const QString& display) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("xwininfo", {"-root", "-tree"});
    // An xwininfo that cannot start or runs past 30 seconds gives an empty list.
    if (!p.waitForFinished(30000)) return {};
    QStringList names;
    // A hex window id followed by a quoted name; lines without one are skipped.
    static const QRegularExpression named(R"re(0x[0-9a-f]+ "([^"]*)")re");
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch m = named.match(line);
        if (m.hasMatch()) names << m.captured(1);
    }
    return names;
}

} // namespace zema::test
