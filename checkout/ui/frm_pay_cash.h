#pragma once
// The cash payment dialog: shows the grand total, takes the cash and closes the sale as paid.
#include <QDialog>

class QPushButton;

namespace zema {

class MoneyEdit;
class SalesWindow;

class frmPayCash : public QDialog {
    Q_OBJECT
public:
    static const QString kCashTooLowMessage;
    // First line of the box when the payment could not be stored; the cause follows.
    static const QString kNotSavedMessage;

    explicit frmPayCash(SalesWindow& main, QWidget* parent = nullptr);

    MoneyEdit* edtTransactionTotal = nullptr;
    MoneyEdit* edtTransactionCashPay = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
    void btnSaveClick();
    void btnCloseClick();

private:
    SalesWindow& main_;
};

} // namespace zema
