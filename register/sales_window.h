#pragma once
// The sales window's operations that other windows call back into (payment, change dialog,
// login, download, upload, the lists), and nothing more: dialogs get this interface, never the
// window class itself. The sale dialogs of register/ edit the open sale through SaleOps.
#include "session_state.h"

namespace zema {

class Database;

class SalesWindow {
public:
    virtual ~SalesWindow() = default;
    virtual SessionState& state() = 0;

    virtual void settingsRead() = 0;
    virtual void settingsOnChange(const QString& value) = 0;
    virtual void transactionNew() = 0;
    virtual void transactionLoad() = 0;
    virtual void transactionRefresh() = 0;
    // The recompute on the caller's data.db connection, inside its open transaction.
    virtual void transactionRefreshIn(Database& data) = 0;
    virtual void transactionOpen(const QString& transactionUxid) = 0;
    virtual void cartAddProductCode(const QString& productCode) = 0;
    virtual void customerSet(const QString& customerUxid) = 0;
    virtual void transactionPayBack() = 0;
    // The receipt of the given sale (the open one, or the one just paid); a copy is marked as one.
    // Why it was not printed is thrown (the caller tells the cashier).
    virtual void receiptPrint(const QString& transactionUxid, bool copy) = 0;
    // The signed-in cashier's day close on the receipt printer (takings dialog).
    virtual void dayClosePrint() = 0;
    // Reads again how many paid sales wait in the ledger, after an upload ended.
    virtual void unsentRefresh() = 0;
    virtual void exitApp() = 0;
};

} // namespace zema
