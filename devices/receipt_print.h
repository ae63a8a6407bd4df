#pragma once
// Printing the open sale's receipt.
#include <QString>
#include <QStringList>
#include <optional>

namespace zema {

struct SessionState;

// The spool file of the receipt: tempFolder() + "print_struk.txt".
QString receiptSpoolPath();

// The open sale's receipt at the given width, exactly the lines receiptPrint prints. Nothing
// without data.db or a login record, nor for a sale that is not found; database errors are thrown.
std::optional<QStringList> receiptLinesOf(const SessionState& state, int width);

// Lays out the open sale's receipt with the width receipt_max_line, writes it to the spool file
// and prints it raw on the default printer (followed by a driver page when auto_cut is on).
// Nothing happens without data.db or a login record, nor for a sale that is not found. Errors
// (database, spool file, no default printer) are dropped: printing never stops the till.
void receiptPrint(const SessionState& state);

} // namespace zema
