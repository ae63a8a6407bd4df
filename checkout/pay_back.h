#pragma once
// What follows a cash payment.
#include <QString>
#include <functional>
#include <optional>

namespace zema {

class SalesWindow;

// Shows the change dialog through showPayBack and, once it has closed (finished or only closed),
// marks the ledger as changed: on_change = "1". The sale reached the ledger with the payment's
// own commit, so nothing is copied here.
void transactionPayBack(SalesWindow& main, const std::function<void()>& showPayBack);

// The change to tell for the open sale: its cash and total as shown (changeAsShown), so what
// the cashier hands back matches the receipt; nothing when data.db or the row is missing. The
// stored transaction_cash_change stays exact.
std::optional<double> openSaleCashChange(const QString& transactionUxid);
// The open sale's cash as paid and the change as above, for the pole display.
struct CashAndChange {
    double cash = 0;
    double change = 0;
};
std::optional<CashAndChange> openSaleCashAndChange(const QString& transactionUxid);

} // namespace zema
