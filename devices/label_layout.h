#pragma once
// The shipping label: recipient name, phone and address as plain lines for the receipt printer.
#include <QString>
#include <QStringList>
#include <array>

namespace zema {

struct ShippingLabel {
    QString name, phone;
    std::array<QString, 5> address;
};

// An empty line, "KEPADA :", the name, the phone only when there is one, the five address
// lines (empty ones too) and three empty lines: eleven lines, or twelve with a phone. Nothing is
// padded, centred or cut.
QStringList labelLines(const ShippingLabel& label);

// The label's spool file: tempFolder() + "print_alamat.txt".
QString labelSpoolPath();

// Writes the label to its spool file and prints it raw with the driver page after it. Errors
// (spool file, no default printer) are thrown; a refusal by the spooler ends silently.
void labelPrint(const ShippingLabel& label);

} // namespace zema
