#pragma once
// A sales window stand-in: records what the dialogs ask of it and re-reads the settings as the
// real one does (token and login record into the shared state). The sale operations are only
// recorded.
#include "common/sales_window.h"
#include "common/settings.h"

#include <QStringList>
#include <QWidget>

namespace zema::test {

class FakeSalesWindow : public SalesWindow {
public:
    SessionState& state() override { return state_; }
    QWidget* window() override { return &widget_; }
    void settingsRead() override {
        ++settingsReads;
        Settings s;
        state_.edtLoginToken = s.scrambled(key::token);
        state_.edtLoginDetail = s.scrambled(key::loginDetail);
    }
    void settingsOnChange(const QString& value) override { onChange = value; }
    void transactionNew() override { calls << QStringLiteral("transactionNew"); }
    void transactionLoad() override { calls << QStringLiteral("transactionLoad"); }
    void transactionRefresh() override { calls << QStringLiteral("transactionRefresh"); }
    void transactionRefreshIn(Database&) override {}
    void transactionOpen(const QString& uxid) override { calls << QStringLiteral("transactionOpen ") + uxid; }
    void cartAddProductCode(const QString& code) override { calls << QStringLiteral("cartAddProductCode ") + code; }
    void customerSet(const QString& uxid) override { calls << QStringLiteral("customerSet ") + uxid; }
    void customerClear() override { calls << QStringLiteral("customerClear"); }
    void transactionPayBack() override {}
    void receiptPrint(const QString&) override {}
    void showDisplay(const QString&, const QString&) override {}
    void exitApp() override { ++exits; }

    int settingsReads = 0;
    int exits = 0;
    QString onChange;
    QStringList calls; // the sale operations asked for, in order

private:
    SessionState state_;
    QWidget widget_;
};

} // namespace zema::test
