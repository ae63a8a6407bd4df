#pragma once
// Printing the open sale's receipt.
#include <QString>

namespace zema {

struct SessionState;

// The spool file of the receipt: tempFolder() + "print_struk.txt".
QString receiptSpoolPath();

// Lays out the open sale's receipt with the width receipt_max_line, writes it to the spool file
// and prints it raw on the default printer (followed by a driver page when auto_cut is on).
// Nothing happens without data.db or a login record, nor for a sale that is not found. Errors
// (database, spool file, no default printer) are dropped: printing never stops the till.
void receiptPrint(const SessionState& state);

} // namespace zema
