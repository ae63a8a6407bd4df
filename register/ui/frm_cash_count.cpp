/*
 * Asks for the cash counted in the drawer and passes it to the print callback the constructor was
 * given. FormShow runs at each show, empties the field and puts the focus in it, and Enter in the
 * field clicks CETAK. btnPrintClick turns a blank field into no amount and any other text into the
 * field's value, closes the dialog as accepted, then calls the callback. TUTUP only rejects.
 */
#include "frm_cash_count.h"

#include "common/reported.h"
#include "widgets/dialog_steps.h"
#include "widgets/money_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zema {

frmCashCount::frmCashCount(Print print, QWidget* parent) : QDialog(parent), print_(std::move(print)) {
    setObjectName(QStringLiteral("frmCashCount"));
    setWindowTitle(QStringLiteral("Hitung Kas"));
    setModal(true);

    edtCashCounted = new MoneyEdit(this);
    edtCashCounted->setObjectName(QStringLiteral("edtCashCounted"));
    btnPrint = new QPushButton(QStringLiteral("CETAK"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Neither button is auto-default, so Enter does not press whichever button has the focus;
    // Enter in the field is routed to CETAK by clickOnEnter.
    btnPrint->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Uang Tunai di Laci"), this));
    layout->addWidget(edtCashCounted);
    layout->addWidget(new QLabel(QStringLiteral("Boleh dikosongkan"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    runOnShow(this, [this] { FormShow(); });
    clickOnEnter({edtCashCounted}, btnPrint);
    connect(btnPrint, &QPushButton::clicked, this, reported(this, &frmCashCount::btnPrintClick));
    connect(btnClose, &QPushButton::clicked, this, reported(this, &frmCashCount::btnCloseClick));
}

void frmCashCount::FormShow() {
    edtCashCounted->clear();
    edtCashCounted->setFocus();
}

void frmCashCount::btnPrintClick() {
    // Blank is judged on the trimmed text, so a field holding only spaces gives no amount, while a
    // typed 0 gives the value 0.
    const std::optional<double> counted =
        edtCashCounted->text().trimmed().isEmpty() ? std::nullopt : std::optional<double>(edtCashCounted->value());
    // The dialog is accepted before the callback runs, so whatever the callback opens appears with
    // this dialog already hidden. An unset callback only closes the dialog.
    accept();
    if (print_) print_(counted);
}

void frmCashCount::btnCloseClick() { reject(); }

} // namespace zema
