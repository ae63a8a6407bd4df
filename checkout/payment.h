#pragma once
// The cash payment's writes, apart from the dialog.
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace zema {

class Database;

struct PaymentIds {
    QString paymentUxid;  // "PAY" + 4 digits + the sale's timestamp
    QString cashflowUxid; // "CFL" + 4 digits + the same timestamp
    // The digits are drawn at random, passing over any identifier the till's files already hold.
};

// A payment the rules do not allow; what() is the cashier's message. Nothing was written.
class PaymentRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
inline const char* const kNegativeTotalMessage = "Grand Total tidak boleh kurang dari 0";

// Reads the open sale's total from data.db; nothing when the file or the row is missing.
std::optional<double> openSaleTotal(const QString& transactionUxid);

// Closes the open sale as paid and posts it to the ledger, in one commit across data.db and
// master.db: the sale (signed-in worker, cash, "OK"), its cart rows, one payment row and one
// cash-flow row; then `recompute` on the same connection (it stores the change, so the ledger
// holds the sale as recomputed); then the sale's copy into master.db (masterSave). A crash or a
// failure anywhere leaves both files as they were: the sale unpaid, the ledger without it.
// The payment and cash-flow rows carry the worker the sale held before. A missing master.db
// skips the copy. Returns nothing (and writes nothing) when data.db or the sale is missing, or
// the sale is paid already.
// A sale whose stored total is below 0 is refused (PaymentRefused): it would book money out
// as a sale. Database errors and a login record that is not JSON are thrown.
std::optional<PaymentIds> cashPaymentWrite(const QString& loginDetail, const QString& transactionUxid, double cashPay,
                                           const std::function<void(Database& data)>& recompute = {});

} // namespace zema
