/*
 * Reads the open sale's newest row from data.db for the change dialog and the pole display, and
 * runs the change dialog before flagging the ledger as changed.
 */
#include "pay_back.h"

#include "common/helpers.h"
#include "register/sales_window.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"

namespace zema {

std::optional<CashAndChange> openSaleCashAndChange(const QString& transactionUxid) {
    if (!databaseFileExists(kDataDb)) return std::nullopt;
    Database db(kDataDb);
    const std::optional<Row> sale = newestSale(db, transactionUxid);
    if (!sale) return std::nullopt;
    const double cash = sale->real("transaction_cash_pay");
    // The change comes from changeAsShown on the stored cash and total, not from the stored change
    // column.
    return CashAndChange{cash, changeAsShown(cash, sale->real("transaction_total"))};
}

std::optional<double> openSaleCashChange(const QString& transactionUxid) {
    if (const std::optional<CashAndChange> paid = openSaleCashAndChange(transactionUxid)) return paid->change;
    return std::nullopt;
}

void transactionPayBack(SalesWindow& main, const std::function<void()>& showPayBack) {
    // on_change is set only after showPayBack returns, so an exception from it leaves the flag
    // untouched.
    showPayBack();
    main.settingsOnChange(QStringLiteral("1"));
}

} // namespace zema
