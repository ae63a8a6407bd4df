#pragma once
// The cash payment's writes, apart from the dialog.
#include <QString>
#include <optional>

namespace zema {

struct PaymentIds {
    QString paymentUxid;  // "PAY" + 4 digits + the sale's timestamp
    QString cashflowUxid; // "CFL" + 4 digits + the same timestamp
};

// Reads the open sale's total from data.db; nothing when the file or the row is missing.
std::optional<double> openSaleTotal(const QString& transactionUxid);

// Closes the open sale as paid in data.db: the sale (signed-in worker, cash, "OK"), its cart
// rows, one payment row and one cash-flow row, all in one database transaction, so a failure
// leaves the sale unpaid and untouched. The payment and cash-flow rows carry the worker the
// sale held before. Returns nothing (and writes nothing) when data.db or the sale is missing.
// Database errors and a login record that is not JSON are thrown.
std::optional<PaymentIds> cashPaymentWrite(const QString& loginDetail, const QString& transactionUxid,
                                           double cashPay);

} // namespace zema
