/*
 * Lays out a shipping label as plain lines, writes them to a file in this account's spool folder
 * and sends that file raw to the receipt printer, with the driver page after it for the cut.
 */
#include "label_layout.h"

#include "raw_print.h"

#include "common/helpers.h"

namespace zema {

QStringList labelLines(const ShippingLabel& l) {
    QStringList lines = {QString(), QStringLiteral("KEPADA :"), l.name};
    if (!l.phone.isEmpty()) lines << l.phone;
    for (const QString& a : l.address)
        lines << a;
    lines << QString() << QString() << QString();
    return lines;
}

QString labelSpoolPath() { return spoolFolder() + QStringLiteral("print_alamat.txt"); }

void labelPrint(const ShippingLabel& label) {
    const QString path = labelSpoolPath();
    writeSpoolFile(path, labelLines(label));
    printRawFileWithDriverPage(path);
}

} // namespace zema
