#pragma once
// The change dialog shown after a cash payment: the change (or the shortage), printing the
// receipt by itself or on request, and finishing the sale.
#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace zema {

class SalesWindow;

// The open sale's transaction_cash_change; nothing when data.db or the row is missing.
std::optional<double> openSaleCashChange(const QString& transactionUxid);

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
};

} // namespace zema
