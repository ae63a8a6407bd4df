#pragma once
// The cash drawer on the receipt printer: it opens on a pulse the printer sends on one of its
// drawer pins, sent as a raw job of its own.
#include <QByteArray>
#include <QString>
#include <optional>

namespace zema {

// ESC/POS "ESC p m t1 t2": pin 2 (m = 0) or pin 5 (m = 1), on for t1 × 2 ms, off for t2 × 2 ms.
// Any pin but 5 is pin 2.
QByteArray drawerPulse(int pin);

// open_drawer: paid cash sales open the drawer.
bool drawerEnabled();

// The pulse for drawer_pin as a raw job on the receipt printer (or the given queue). Throws
// PrintError when the printer cannot be reached; the caller tells the cashier.
void openDrawer(const QString& printer = QString());

// What the cashier is told when the drawer did not open, followed by why.
inline const QString kDrawerNotOpened = QStringLiteral("Laci tidak dapat dibuka: ");

// After a paid cash sale: the drawer opened when open_drawer is on. Why it could not be
// reached (logged), or nothing.
std::optional<QString> openDrawerAfterPayment();

// Openings without a sale ("Buka Laci") on one day (dd/mm/yyyy), kept in ZEMA.ini: the count of
// that day, and one more of it.
int drawerOpenings(const QString& date);
void countDrawerOpening(const QString& date);

} // namespace zema
