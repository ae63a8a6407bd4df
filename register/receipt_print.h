#pragma once
// Printing the open sale's receipt.
#include <QString>
#include <QStringList>
#include <optional>

namespace zema {

struct SessionState;

// The spool file of the receipt: tempFolder() + "print_struk.txt".
QString receiptSpoolPath();

// What the cashier is told when a receipt was not printed, followed by why.
inline const QString kReceiptNotPrinted = QStringLiteral("Struk tidak dapat dicetak: ");

// A receipt printed again (from the menu for a paid sale, or a second PRINT) is a copy.
enum class ReceiptKind { Original, Copy };

// The open sale's receipt at the given width, exactly the lines receiptPrint prints; a copy is
// marked with the clock's time. Nothing without data.db or a login record, nor for a sale that is
// not found; database errors are thrown.
std::optional<QStringList> receiptLinesOf(const SessionState& state, int width,
                                          ReceiptKind kind = ReceiptKind::Original);

// Lays out the open sale's receipt with the width receipt_max_line, writes it to the spool file
// and prints it raw on the default printer (followed by a paper cut when auto_cut is on). False
// when there is nothing to print (no data.db, no login record, no such sale). Why it was not
// printed is thrown: PrintError (no default printer, spool file, the spooler's refusal) or a
// database error; the caller tells the cashier.
bool receiptPrint(const SessionState& state, ReceiptKind kind);

} // namespace zema
