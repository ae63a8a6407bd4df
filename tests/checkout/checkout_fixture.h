#pragma once
// Shared pieces of the checkout tests: a stand-in sales window and a sale with its lines.
#include "common/catalogue.h"
#include "common/db.h"
#include "common/sales_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace zema::test {

// Records the operations called on it. transactionRefresh stores cash paid minus total as the
// change, which is all the change dialog needs of the recompute.
class FakeSalesWindow : public SalesWindow {
public:
    SessionState session;
    QStringList calls;
    int receiptPrints = 0;
    QStringList printedSales;
    std::function<void()> onPayBack; // what transactionPayBack runs, when set

    SessionState& state() override { return session; }
    QWidget* window() override { return nullptr; }
    void settingsRead() override { calls << "settingsRead"; }
    void settingsOnChange(const QString& value) override;
    void transactionNew() override { calls << "transactionNew"; }
    void transactionLoad() override { calls << "transactionLoad"; }
    void transactionRefresh() override;
    // Stores the change on the payment's connection, as the recompute does.
    void transactionRefreshIn(Database& data) override;
    void transactionOpen(const QString& uxid) override { calls << "transactionOpen " + uxid; }
    void cartAddProductCode(const QString& code) override { calls << "cartAddProductCode " + code; }
    void customerSet(const QString& uxid) override { calls << "customerSet " + uxid; }
    void customerClear() override { calls << "customerClear"; }
    void transactionPayBack() override {
        calls << "transactionPayBack";
        if (onPayBack) onPayBack();
    }
    void receiptPrint(const QString& transactionUxid) override {
        calls << "receiptPrint";
        printedSales << transactionUxid;
        ++receiptPrints;
    }
    void showDisplay(const QString&, const QString&) override { calls << "showDisplay"; }
    void exitApp() override { calls << "exitApp"; }
};

// A sale row with the usual columns of an open, unpaid sale; callers override columns with set().
RowValues openSale(const QString& uxid, double total);
void insertRow(Database& db, const RowValues& values);
// A cart line of a sale.
RowValues cartLine(const QString& transactionUxid, const QString& cartUxid, const QString& group,
                   const QString& name, double amount, double price);

// The newest row of a table whose column equals a text; an empty Row when there is none.
Row rowWhere(Database& db, const Table& table, const QString& column, const QString& equals);
// Every row of a table in row order.
std::vector<Row> allRows(Database& db, const Table& table);

// Answers the next message box: records its text and presses its default button.
class MessageBoxWatcher : public QObject {
public:
    MessageBoxWatcher();
    QStringList texts;

private:
    QTimer timer_;
};

} // namespace zema::test
