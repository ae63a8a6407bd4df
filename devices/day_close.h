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
    // Openings of the drawer without a sale that day; printed only when set (drawer on).
    std::optional<int> drawerOpenings;
    // The drawer counted at closing; printed only when set (count_cash on). The cash expected is
    // the opening float plus money in less money out; the difference is counted less expected.
    struct CashCount {
        double openingFloat = 0;
        std::optional<double> counted; // left empty: printed as "-"
    };
    std::optional<CashCount> cash;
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
