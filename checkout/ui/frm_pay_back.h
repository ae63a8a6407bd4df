#pragma once
// The change dialog shown after a cash payment: the change (or the shortage), printing the
// receipt by itself or on request, and finishing the sale.
#include "checkout/pay_back.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace zema {

class SalesWindow;

// Title and amount text the dialog shows for a change (negative: a shortage).
struct ChangeCaption {
    QString title;
    QString amount;
};
ChangeCaption changeCaption(double cashChange);

class frmPayBack : public QDialog {
    Q_OBJECT
public:
    explicit frmPayBack(SalesWindow& main, QWidget* parent = nullptr);

    QLabel* pnlTransactionCashChange = nullptr;
    // Why the automatic print did not print; hidden while there is nothing to say.
    QLabel* lblPrintError = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnFinish = nullptr;
    QTimer* tmrDelayPrint = nullptr;
    QTimer* tmrReEnablePrint = nullptr;

    void FormShow();
    void btnPrintClick();
    void btnFinishClick();
    void btnCloseClick();
    void tmrDelayPrintTimer();
    void tmrReEnablePrintTimer();

private:
    SalesWindow& main_;
    // The sale paid when the dialog was shown: the delayed print still prints it after SELESAI
    // opened the next sale.
    QString paidUxid_;
    // A receipt of this showing was printed: the next one is a copy.
    bool printed_ = false;
    // The click comes from tmrDelayPrint, not from the cashier: a failure is shown without a box.
    bool automatic_ = false;
};

} // namespace zema
