/*
 * Sends the drawer pulse as a raw print job to the receipt printer, with the enable flag and pin
 * read from settings, and keeps a per-day count of openings in the settings.
 */
#include "cash_drawer.h"

#include "raw_print.h"

#include "common/logging.h"
#include "storage/settings.h"

namespace zema {

namespace {
// 50 ms on, 500 ms off: what drawers of receipt printers are made for.
constexpr char kPulseOn = 25;
constexpr char kPulseOff = char(250);
} // namespace

QByteArray drawerPulse(int pin) {
    const char m = pin == 5 ? 1 : 0;
    const char bytes[] = {0x1b, 'p', m, kPulseOn, kPulseOff};
    return QByteArray(bytes, sizeof bytes);
}

bool drawerEnabled() { return Settings().boolean(key::openDrawer); }

void openDrawer(const QString& printer) { printRawBytes(drawerPulse(Settings().integer(key::drawerPin)), printer); }

std::optional<QString> openDrawerAfterPayment() {
    // Only std::exception is caught; its text is logged and returned for the caller to show after
    // kDrawerNotOpened.
    try {
        if (drawerEnabled()) openDrawer();
        return std::nullopt;
    } catch (const std::exception& e) {
        qCWarning(lcDevices) << "drawer not opened after a payment:" << e.what();
        return QString::fromUtf8(e.what());
    }
}

int drawerOpenings(const QString& date) {
    const Settings s;
    // A stored date other than the given one returns 0, so each day counts from one again.
    return s.text(key::drawerOpenDate) == date ? s.integer(key::drawerOpenCount) : 0;
}

void countDrawerOpening(const QString& date) {
    const int n = drawerOpenings(date) + 1;
    Settings().setMany({{key::drawerOpenDate, date}, {key::drawerOpenCount, QString::number(n)}});
}

} // namespace zema
