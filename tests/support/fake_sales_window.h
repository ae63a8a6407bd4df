#pragma once
// The one stand-in for the sales window in tests: records every operation asked of it, in order,
// and does what the dialogs rely on the real window for: settingsRead loads the token and login
// record from the settings file, settingsOnChange writes on_change, and the recompute stores cash
// paid minus total as the change (all the change dialog needs of it).
#include "register/sales_window.h"

#include <QStringList>
#include <functional>

namespace zema::test {

class FakeSalesWindow : public SalesWindow {
public:
    SessionState session;
    // "settingsRead", "settingsOnChange:1", "transactionOpen TRS1", "receiptPrint", ...
    QStringList calls;
    int settingsReads = 0;
    int exits = 0;
    int receiptPrints = 0;
    QString onChange;                // the last value handed to settingsOnChange; null when never called
    QStringList printedSales;        // the sale of each receipt asked for
    QList<bool> printedCopies;       // whether each was asked for as a copy
    QString printFailure;            // when set, every receipt fails with this text
    std::function<void()> onPayBack; // what transactionPayBack runs, when set

    SessionState& state() override { return session; }
    void settingsRead() override;
    void settingsOnChange(const QString& value) override;
    void transactionNew() override { calls << QStringLiteral("transactionNew"); }
    void transactionLoad() override { calls << QStringLiteral("transactionLoad"); }
    void transactionRefresh() override;
    // Stores the change on the payment's connection, as the recompute does.
    void transactionRefreshIn(Database& data) override;
    void transactionOpen(const QString& uxid) override { calls << QStringLiteral("transactionOpen ") + uxid; }
    void cartAddProductCode(const QString& code) override { calls << QStringLiteral("cartAddProductCode ") + code; }
    void customerSet(const QString& uxid) override { calls << QStringLiteral("customerSet ") + uxid; }
    void transactionPayBack() override;
    void receiptPrint(const QString& transactionUxid, bool copy) override;
    void dayClosePrint() override { calls << QStringLiteral("dayClosePrint"); }
    void unsentRefresh() override { calls << QStringLiteral("unsentRefresh"); }
    void exitApp() override;
};

} // namespace zema::test
