#include "frm_pay_cash.h"

#include "checkout/payment.h"

#include "devices/cash_drawer.h"

#include "common/helpers.h"
#include "common/reported.h"
#include "register/sales_window.h"
#include "widgets/dialog_steps.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zema {

const QString frmPayCash::kCashTooLowMessage =
    QStringLiteral("Uang Tunai harus lebih besar atau sama dengan nilai Grand Total");
const QString frmPayCash::kNotSavedMessage = QStringLiteral("Pembayaran belum tersimpan");

frmPayCash::frmPayCash(SalesWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("frmPayCash"));
    setWindowTitle(QStringLiteral("Bayar Tunai"));
    setModal(true);

    // The window font may be sized in pixels or in points.
    QFont money = font();
    if (money.pixelSize() > 0) money.setPixelSize(money.pixelSize() * 2);
    else money.setPointSizeF(money.pointSizeF() * 2);

    edtTransactionTotal = new MoneyEdit(this);
    edtTransactionTotal->setObjectName(QStringLiteral("edtTransactionTotal"));
    edtTransactionTotal->setEnabled(false);
    edtTransactionTotal->setFont(money);
    edtTransactionCashPay = new MoneyEdit(this);
    edtTransactionCashPay->setObjectName(QStringLiteral("edtTransactionCashPay"));
    edtTransactionCashPay->setFont(money);

    btnSave = new QPushButton(QStringLiteral("BAYAR"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter is the money fields' own key; no button takes it as the dialog's default.
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("Grand Total"), this), edtTransactionTotal);
    form->addRow(new QLabel(QStringLiteral("Uang Tunai"), this), edtTransactionCashPay);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 150);

    runOnShow(this, [this] { FormShow(); });
    // Enter in either money field pays.
    clickOnEnter({edtTransactionTotal, edtTransactionCashPay}, btnSave);
    connect(btnSave, &QPushButton::clicked, this, reported(this, &frmPayCash::btnSaveClick));
    connect(btnClose, &QPushButton::clicked, this, reported(this, &frmPayCash::btnCloseClick));
}

void frmPayCash::FormShow() {
    try {
        if (const std::optional<double> total = openSaleTotal(main_.state().transactionUxidOpen)) {
            edtTransactionTotal->setValue(*total);
            edtTransactionCashPay->setValue(*total);
        }
    } catch (const std::exception& e) {
        informUser(QString::fromUtf8(e.what()), this);
    }
    edtTransactionCashPay->setFocus();
    edtTransactionCashPay->selectAll();
}

void frmPayCash::btnSaveClick() {
    if (!main_.state().loggedIn()) return;
    if (edtTransactionTotal->value() > edtTransactionCashPay->value()) {
        informUser(kCashTooLowMessage, this);
        return;
    }
    try {
        // The recompute runs inside the payment's commit, so the ledger copy holds the change.
        cashPaymentWrite(main_.state().edtLoginDetail, main_.state().transactionUxidOpen,
                         edtTransactionCashPay->value(), [this](Database& data) { main_.transactionRefreshIn(data); });
    } catch (const PaymentRefused& e) {
        informUser(QString::fromUtf8(e.what()), this);
        return;
    } catch (const std::exception& e) {
        // Nothing was written, in data.db nor in the ledger: the sale is still open and unpaid,
        // and the cashier must know before handing over goods or change.
        informUser(kNotSavedMessage + u'\n' + QString::fromUtf8(e.what()), this);
        return;
    }
    // The dialog stays up until the change sequence has returned, also when it fails.
    struct CloseWhenDone {
        frmPayCash* dialog;
        ~CloseWhenDone() { dialog->accept(); }
    } closeWhenDone{this};
    // The money goes into the drawer now, before the receipt; the sale is paid whatever the
    // drawer does.
    if (const std::optional<QString> why = openDrawerAfterPayment()) informUser(kDrawerNotOpened + *why, this);
    main_.transactionRefresh();
    main_.transactionLoad();
    main_.transactionPayBack();
}

void frmPayCash::btnCloseClick() { reject(); }

} // namespace zema
