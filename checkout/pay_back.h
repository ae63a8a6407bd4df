#pragma once
// What follows a cash payment.
#include <functional>

namespace zema {

class SalesWindow;

// Posts the open sale to the ledger (masterSave), shows the change dialog through showPayBack and,
// once it has closed (finished or only closed), marks the ledger as changed: on_change = "1".
// A ledger error is thrown before the dialog shows; on_change is then left as it was.
void transactionPayBack(SalesWindow& main, const std::function<void()>& showPayBack);

} // namespace zema
