/*
 * Modal dialog for the receipt print settings: when shown, it loads receipt_max_line, auto_print
 * and auto_cut into the field and check boxes; SIMPAN writes all three in one setMany call and
 * closes with accept; TUTUP closes with reject without writing.
 */
#include "frm_print_setting.h"

#include "common/dialog_steps.h"
#include "common/reported.h"
#include "common/settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace zema {

frmPrintSetting::frmPrintSetting(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPrintSetting"));
    setWindowTitle(QStringLiteral("Pengaturan Cetak Struk"));
    setModal(true);

    // The "48" only holds until FormShow fills in the stored width.
    edtReceiptMaxLine = new QLineEdit(QStringLiteral("48"), this);
    edtReceiptMaxLine->setObjectName(QStringLiteral("edtReceiptMaxLine"));
    edtReceiptMaxLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Digits only; a width needs no more than four.
    edtReceiptMaxLine->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edtReceiptMaxLine));
    auto* hint = new QLabel(QStringLiteral("Kertas ukuran 58mm isikan 32, kertas ukuran 80mm isikan 48"), this);
    hint->setObjectName(QStringLiteral("lblReceiptMaxLineHint"));
    chkAutoPrint = new QCheckBox(QStringLiteral("Otomatis Print"), this);
    chkAutoPrint->setObjectName(QStringLiteral("chkAutoPrint"));
    chkAutoCut = new QCheckBox(QStringLiteral("Auto Cut"), this);
    chkAutoCut->setObjectName(QStringLiteral("chkAutoCut"));
    btnSave = new QPushButton(QStringLiteral("SIMPAN"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Without auto-default, neither button catches Enter by itself; Enter in the width field goes
    // through clickOnEnter below.
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Panjang Karakter Cetak"), this));
    layout->addWidget(edtReceiptMaxLine);
    layout->addWidget(hint);
    layout->addWidget(chkAutoPrint);
    layout->addWidget(chkAutoCut);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    runOnShow(this, [this] { FormShow(); });
    clickOnEnter({edtReceiptMaxLine}, btnSave);
    // Both handlers go through reported, so an error they throw goes to the program's reporter
    // instead of through Qt's frames.
    connect(btnSave, &QPushButton::clicked, this, reported(this, &frmPrintSetting::btnSaveClick));
    connect(btnClose, &QPushButton::clicked, this, reported(this, &frmPrintSetting::btnCloseClick));
}

void frmPrintSetting::FormShow() {
    const Settings s;
    edtReceiptMaxLine->setText(QString::number(s.integer(key::receiptMaxLine)));
    chkAutoPrint->setChecked(s.boolean(key::autoPrint));
    chkAutoCut->setChecked(s.boolean(key::autoCut));
}

void frmPrintSetting::btnSaveClick() {
    // An empty field is 0, as the numeric field reports it.
    const int width = edtReceiptMaxLine->text().toInt();
    // Check boxes are stored as the text "1" or "0".
    Settings().setMany({{key::receiptMaxLine, QString::number(width)},
                        {key::autoPrint, chkAutoPrint->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
                        {key::autoCut, chkAutoCut->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}});
    // An error from setMany skips this, so the dialog stays open.
    accept();
}

// Nothing is written, so edits made since the dialog was shown are dropped.
void frmPrintSetting::btnCloseClick() { reject(); }

} // namespace zema
