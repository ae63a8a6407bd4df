// Receipts from the sales window through a real CUPS scheduler: the first print of a paid sale
// is the original; one printed again (PRINT a second time, Print > "Struk" of the paid sale, also
// when opened from the paid-sales list) is marked as a copy with the time it was printed.
#include "checkout/ui/frm_pay_back.h"
#include "checkout/ui/frm_pay_cash.h"
#include "register/ui/form_main.h"
#include "register/ui/frm_lists.h"
#include "register/ui/windows.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/sale_rows.h"
#include "tests/support/test_support.h"
#include "tests/support/till_window.h"

#include "storage/settings.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {
const QString kPrinter = QStringLiteral("receipt");
const QString kSale = QStringLiteral("TRS-PAID");

QList<QByteArray> linesOf(const QByteArray& job) {
    QList<QByteArray> lines = job.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
} // namespace

class TestReceiptCopy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void printedAgainIsACopy();

private:
    CupsFixture print_;
    QStringList errors_;
};

void TestReceiptCopy::initTestCase() {
    const QString why = print_.start();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    ErrorApplication::setErrorSinkForTesting([this](const QString& e) { errors_ << e; });
}

void TestReceiptCopy::cleanupTestCase() {
    ErrorApplication::setErrorSinkForTesting({});
    print_.stop();
}

void TestReceiptCopy::printedAgainIsACopy() {
    QVERIFY(print_.beginCase(kPrinter));
    QStringList messages;
    TillWindow till;
    TillFixture& fx = till.fx;
    till.clock.set(QDateTime(QDate(2024, 3, 16), QTime(8, 5, 59)));
    fx.settings().setInteger(key::receiptMaxLine, 32);
    {
        Database db = fx.data();
        insertSale(db, {.uxid = kSale});
        insertLine(db,
                   {.saleUxid = kSale, .cartUxid = "C1", .code = "KOPI", .name = "Kopi", .amount = 2, .price = 4000});
        fx.settings().setText(key::transactionUxidOpen, kSale);
    }
    setInformUserForTesting([&](const QString& m) { messages << m; });
    till.open();
    Form_Main& form = *till.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Paid with Enter; PRINT in the change dialog prints the original.
    form.btnPayClick();
    auto* pay = qobject_cast<frmPayCash*>(form.dialogs().frmPayCash);
    QTest::keyClick(pay->edtTransactionCashPay, Qt::Key_Return);
    auto* back = qobject_cast<frmPayBack*>(form.dialogs().frmPayBack);
    QVERIFY(back->isVisible());
    QTest::keyClick(back->btnPrint, Qt::Key_Return);
    const QByteArray original = print_.nextJob();
    QVERIFY(!original.contains("SALINAN"));
    QVERIFY(!original.contains("Dicetak"));

    // The copy: the original's bytes with the mark under the header and the print time under
    // the date.
    QList<QByteArray> lines = linesOf(original);
    int date = -1, id = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith("Tanggal")) date = i;
        if (lines[i].startsWith("ID ")) id = i;
    }
    QVERIFY(id > 0 && date > id);
    lines.insert(date + 1, "Dicetak         16/03/2024 08:05\r");
    lines.insert(id, "            SALINAN\r");
    QByteArray copy;
    for (const QByteArray& l : lines)
        copy += l + '\n';

    // PRINT again two seconds later: a copy.
    back->tmrReEnablePrintTimer();
    QTest::keyClick(back->btnPrint, Qt::Key_Return);
    QCOMPARE(print_.nextJob(), copy);

    // SELESAI, then Print > "Struk" of the paid sale opened from the paid-sales list: a copy.
    QTest::keyClick(back->btnFinish, Qt::Key_Return);
    QVERIFY(form.state().transactionUxidOpen != kSale);
    auto* paidList = qobject_cast<DataListDialog*>(form.dialogs().frmDataTransaksi);
    form.ui.mnuPaidSales->trigger();
    QVERIFY(paidList->isVisible());
    QCOMPARE(paidList->lvData->topLevelItemCount(), 1);
    paidList->lvData->setFocus();
    paidList->lvData->setCurrentItem(paidList->lvData->topLevelItem(0));
    QTest::keyClick(paidList->lvData, Qt::Key_Return);
    QCOMPARE(form.state().transactionUxidOpen, kSale);
    form.ui.mnuReceipt->trigger();
    QCOMPARE(print_.nextJob(), copy);

    setInformUserForTesting({});
    print_.endCase();
    QCOMPARE(messages, QStringList());
    QVERIFY(errors_.isEmpty());
}

QTEST_MAIN(TestReceiptCopy)
#include "tst_receipt_copy.moc"
