/*
 * Each override first appends its name to calls and then does its one side effect, if it has one.
 * The change of the open sale, found by session.transactionUxidOpen, is written either on a
 * connection opened here or on the connection the caller hands in.
 */
#include "fake_sales_window.h"

#include "storage/db.h"
#include "storage/dbfiles.h"
#include "storage/settings.h"

#include <stdexcept>

namespace zema::test {

namespace {
// Computes the change in SQL from the stored row: paid 50.00 with a total of 42.50 stores 7.50. A
// uxid that matches no row updates nothing.
void storeChange(Database& db, const QString& uxid) {
    Statement st = db.prepare(QStringLiteral("UPDATE table_transaction SET transaction_cash_change = "
                                             "transaction_cash_pay - transaction_total WHERE transaction_uxid = ?"));
    st.bindText(1, uxid);
    st.execute();
}
} // namespace

void FakeSalesWindow::settingsRead() {
    calls << QStringLiteral("settingsRead");
    ++settingsReads;
    // A fresh Settings is made on each call, so values written since the last read are picked up.
    const Settings s;
    session.edtLoginToken = s.scrambled(key::token);
    session.edtLoginDetail = s.scrambled(key::loginDetail);
}

void FakeSalesWindow::settingsOnChange(const QString& value) {
    calls << QStringLiteral("settingsOnChange:") + value;
    onChange = value;
    Settings().setText(key::onChange, value);
}

void FakeSalesWindow::transactionRefresh() {
    calls << QStringLiteral("transactionRefresh");
    // Without the data file nothing is stored and no file is created.
    if (!databaseFileExists(kDataDb)) return;
    Database db(kDataDb);
    storeChange(db, session.transactionUxidOpen);
}

void FakeSalesWindow::transactionRefreshIn(Database& data) {
    calls << QStringLiteral("transactionRefreshIn");
    storeChange(data, session.transactionUxidOpen);
}

void FakeSalesWindow::transactionPayBack() {
    calls << QStringLiteral("transactionPayBack");
    if (onPayBack) onPayBack();
}

void FakeSalesWindow::receiptPrint(const QString& transactionUxid, bool copy) {
    calls << QStringLiteral("receiptPrint");
    // The sale is recorded before the failure is thrown, so a failed print still shows in
    // printedSales and receiptPrints.
    printedSales << transactionUxid;
    printedCopies << copy;
    ++receiptPrints;
    if (!printFailure.isEmpty()) throw std::runtime_error(printFailure.toStdString());
}

void FakeSalesWindow::exitApp() {
    calls << QStringLiteral("exitApp");
    ++exits;
}

} // namespace zema::test
