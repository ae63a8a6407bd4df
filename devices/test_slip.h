#pragma once
// A short slip that shows a new receipt printer works at the chosen width, printed from the
// print settings without a sale.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace zema {

// "TES CETAK", the queue, the width and a ruler of exactly `width` characters, with the
// receipt's paper feed at the end.
QStringList testSlipLines(const QString& printer, int width);

// The slip's raw job: its lines as a receipt spools them, then the drawer pulse for drawerPin
// when given (the drawer is on).
QByteArray testSlipBytes(const QString& printer, int width, std::optional<int> drawerPin);

// Prints the slip raw on the queue (the receipt printer when empty). Throws PrintError.
void printTestSlip(const QString& printer, int width, std::optional<int> drawerPin);

} // namespace zema
