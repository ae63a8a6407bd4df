/*
 * Builds the change dialog, with a large panel for the amount, a hidden error label and three
 * buttons. On each show, FormShow records the open sale's uxid and loads its change. It then
 * either starts a one-second timer that clicks PRINT on its own or puts the focus on PRINT. A
 * print disables PRINT for two seconds. SELESAI opens and loads the next sale and accepts the
 * dialog; TUTUP rejects it.
 */
#include "frm_pay_back.h"

#include "register/receipt_print.h"

#include "common/helpers.h"
#include "common/named_timer.h"
#include "common/reported.h"
#include "register/sales_window.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "storage/settings.h"
#include "widgets/dialog_steps.h"
#include "widgets/message_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zema {

// A shortage is shown as a positive amount under its own title: -2500 gives "KEKURANGAN
// PEMBAYARAN" with 2500 formatted. Zero counts as change.
ChangeCaption changeCaption(double cashChange) {
    if (cashChange >= 0) return {QStringLiteral("      KEMBALI"), formatNumber(false, cashChange)};
    return {QStringLiteral("      KEKURANGAN PEMBAYARAN"), formatNumber(false, cashChange * -1)};
}

frmPayBack::frmPayBack(SalesWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("frmPayBack"));
    setWindowTitle(QStringLiteral("      "));
    setModal(true);

    pnlTransactionCashChange = new QLabel(QStringLiteral("0"), this);
    pnlTransactionCashChange->setObjectName(QStringLiteral("pnlTransactionCashChange"));
    pnlTransactionCashChange->setAlignment(Qt::AlignCenter);
    pnlTransactionCashChange->setFrameShape(QFrame::Panel);
    pnlTransactionCashChange->setFrameShadow(QFrame::Raised);
    pnlTransactionCashChange->setMinimumHeight(80);
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(32);
    pnlTransactionCashChange->setFont(big);

    lblPrintError = new QLabel(this);
    lblPrintError->setObjectName(QStringLiteral("lblPrintError"));
    lblPrintError->setWordWrap(true);
    lblPrintError->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblPrintError->hide();

    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnPrint = new QPushButton(QStringLiteral("PRINT"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnFinish = new QPushButton(QStringLiteral("SELESAI"), this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));

    // Both switch themselves off first in their handlers.
    tmrDelayPrint = namedTimer(this, "tmrDelayPrint", 1000, false, &frmPayBack::tmrDelayPrintTimer);
    tmrReEnablePrint = namedTimer(this, "tmrReEnablePrint", 2000, false, &frmPayBack::tmrReEnablePrintTimer);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClose);
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnFinish);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTransactionCashChange);
    layout->addWidget(lblPrintError);
    layout->addLayout(buttons);
    resize(420, 170);

    connect(btnClose, &QPushButton::clicked, this, reported(this, &frmPayBack::btnCloseClick));
    connect(btnPrint, &QPushButton::clicked, this, reported(this, &frmPayBack::btnPrintClick));
    connect(btnFinish, &QPushButton::clicked, this, reported(this, &frmPayBack::btnFinishClick));
    runOnShow(this, [this] { FormShow(); });
}

void frmPayBack::FormShow() {
    const bool autoPrint = Settings().boolean(key::autoPrint);
    // Kept for every later print, so a print fired after SELESAI has replaced the open uxid still
    // goes to the paid sale.
    paidUxid_ = main_.state().transactionUxidOpen;
    // The first print of this showing passes false to receiptPrint; after a print succeeds, later
    // ones pass true.
    printed_ = false;
    lblPrintError->clear();
    lblPrintError->hide();
    try {
        // With no data.db or no row, the title and panel keep their earlier text. A read error
        // shows a box but still goes on to start the print timer.
        if (const std::optional<double> change = openSaleCashChange(paidUxid_)) {
            const ChangeCaption c = changeCaption(*change);
            setWindowTitle(c.title);
            pnlTransactionCashChange->setText(c.amount);
        }
    } catch (const std::exception& e) {
        informUser(QString::fromUtf8(e.what()), this);
    }
    if (autoPrint) tmrDelayPrint->start();
    else btnPrint->setFocus();
}

void frmPayBack::tmrDelayPrintTimer() {
    tmrDelayPrint->stop();
    // Still prints when the dialog was closed within the second: the cashier gets the receipt.
    automatic_ = true;
    btnPrint->click();
    automatic_ = false;
}

void frmPayBack::btnPrintClick() {
    // The button is disabled and its timer started before printing, so a second press within two
    // seconds cannot print again, even when this print throws.
    btnPrint->setEnabled(false);
    tmrReEnablePrint->start();
    try {
        main_.receiptPrint(paidUxid_, printed_);
        // Set only after receiptPrint returns, so a failed print leaves the next call with the
        // previous value.
        printed_ = true;
        lblPrintError->hide();
    } catch (const std::exception& e) {
        const QString text = kReceiptNotPrinted + QString::fromUtf8(e.what());
        // Asked for by the cashier: a box. By itself: said in the dialog, which the cashier is looking at.
        if (automatic_) {
            lblPrintError->setText(text);
            lblPrintError->show();
        } else {
            informUser(text, this);
        }
    }
    // Focus moves to SELESAI whether or not the print worked.
    btnFinish->setFocus();
}

void frmPayBack::tmrReEnablePrintTimer() {
    tmrReEnablePrint->stop();
    btnPrint->setEnabled(true);
}

void frmPayBack::btnFinishClick() {
    // The new sale is opened and loaded before the dialog closes; the pending delayed print still
    // uses paidUxid_.
    main_.transactionNew();
    main_.transactionLoad();
    accept();
}

void frmPayBack::btnCloseClick() { reject(); }

} // namespace zema
