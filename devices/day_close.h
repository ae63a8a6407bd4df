#pragma once
// The day close of one cashier on the receipt printer: what the takings dialog's CETAK prints.
#include <QString>
#include <QStringList>
#include <optional>

namespace zema {

struct DayClose {
    QString storeName;
    QString date; // dd/mm/yyyy
    QString cashier;
    int paidSales = 0;
    double moneyIn = 0;
    double moneyOut = 0;
    std::optional<int> unsentSales; // nothing when the ledger could not be read: printed as "-"
};

// The lines at the receipt's width, made with the receipt's helpers, ending in the same three
// blank lines of paper feed. Takings are money in minus money out.
QStringList dayCloseLines(const DayClose& close, int width);

// Its spool file: tempFolder() + "print_laporan.txt".
QString dayCloseSpoolPath();

// Lays out the day close at receipt_max_line and prints it raw on the default printer, with the
// driver page when auto_cut is on, as a receipt is printed. Throws PrintError (no printer, spool
// file not written); a refusal by the spooler ends the job silently, as for a receipt.
void dayClosePrintRaw(const DayClose& close);

} // namespace zema
