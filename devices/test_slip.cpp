/*
 * Builds the test slip's lines with the receipt layout helpers and prints them as one raw job.
 * When a drawer pin is given, the cash drawer pulse is appended to the same job.
 */
#include "test_slip.h"

#include "cash_drawer.h"
#include "raw_print.h"
#include "receipt_layout.h"

namespace zema {

QStringList testSlipLines(const QString& printer, int width) {
    QStringList out;
    out << centerText(QStringLiteral("TES CETAK"), width);
    out << equalSigns(width);
    out << spreadText(QStringLiteral("Printer"), printer, width);
    out << spreadText(QStringLiteral("Lebar"), QString::number(width), width);
    // A ruler of the full width: a line that wraps or stops short shows the width is wrong.
    QString ruler;
    // Each ruler character is the last digit of its position, so width 12 gives "123456789012".
    for (int i = 1; i <= width; ++i)
        ruler += QChar(u'0' + i % 10);
    out << ruler;
    out << equalSigns(width);
    for (int i = 0; i < 3; ++i)
        out << spaces(width);
    return out;
}

QByteArray testSlipBytes(const QString& printer, int width, std::optional<int> drawerPin) {
    QByteArray bytes = spoolBytes(testSlipLines(printer, width));
    if (drawerPin) bytes += drawerPulse(*drawerPin);
    return bytes;
}

void printTestSlip(const QString& printer, int width, std::optional<int> drawerPin) {
    // The queue is resolved once, so the slip names the same queue it is sent to.
    const QString queue = printer.isEmpty() ? receiptPrinterName() : printer;
    printRawBytes(testSlipBytes(queue, width, drawerPin), queue);
}

} // namespace zema
