#pragma once
// What follows a cash payment.
#include <functional>

namespace zema {

class SalesWindow;

// Shows the change dialog through showPayBack and, once it has closed (finished or only closed),
// marks the ledger as changed: on_change = "1". The sale reached the ledger with the payment's
// own commit, so nothing is copied here.
void transactionPayBack(SalesWindow& main, const std::function<void()>& showPayBack);

} // namespace zema
