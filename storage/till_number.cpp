#include "till_number.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "common/logging.h"
#include "settings.h"

#include <QRegularExpression>
#include <random>

namespace zema {

bool isTillNumber(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(0[1-9]|[1-9][0-9])$"));
    return re.match(text).hasMatch();
}

QString tillNumber() {
    Settings s;
    const QString held = s.text(key::tillNumber).trimmed();
    if (isTillNumber(held)) return held;
    // Drawn once for the life of the process, so a settings file that cannot be written still
    // gives one number to all of this run's identifiers.
    static const QString drawn = [] {
        std::uniform_int_distribution<int> dist(1, 99);
        std::random_device rd;
        return QStringLiteral("%1").arg(dist(rd), 2, 10, QLatin1Char('0'));
    }();
    try {
        return s
            .textOrSet(
                key::tillNumber, [](const QString& v) { return isTillNumber(v.trimmed()); }, drawn)
            .trimmed();
    } catch (const SettingsError& e) {
        qCWarning(lcRegister) << "till number not kept:" << e.what();
        return drawn;
    }
}

QString tillDigits(int n) { return randomDigitsAfter(tillNumber(), n); }

QString tillNumberOf(const QJsonObject& record) {
    const QString n = jsonText(record, QStringLiteral("till_number")).trimmed();
    return isTillNumber(n) ? n : QString();
}

} // namespace zema
