#pragma once
// What follows a cash payment.
class QDialog;

namespace zema {

class SalesWindow;

// Posts the open sale to the ledger (masterSave), shows the change dialog modally and, once it
// has closed (finished or only closed), marks the ledger as changed: on_change = "1".
// A ledger error is thrown before the dialog shows; on_change is then left as it was.
void transactionPayBack(SalesWindow& main, QDialog& frmPayBack);

} // namespace zema
