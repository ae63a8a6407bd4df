/*
 * Lets the cashier set this till's two-digit number. FormShow fills the field from tillNumber() at
 * each show. SIMPAN pads a single digit with a leading zero and checks the result with
 * isTillNumber; when the check passes, it writes the number to Settings under key::tillNumber and
 * accepts. A refused number shows a message and leaves the dialog open with the text as typed.
 */
#include "frm_till_setting.h"

#include "common/reported.h"
#include "storage/settings.h"
#include "storage/till_number.h"
#include "widgets/dialog_steps.h"
#include "widgets/message_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace zema {

frmTillSetting::frmTillSetting(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTillSetting"));
    setWindowTitle(QStringLiteral("Pengaturan Nomor Kasir"));
    setModal(true);

    edtTillNumber = new QLineEdit(this);
    edtTillNumber->setObjectName(QStringLiteral("edtTillNumber"));
    edtTillNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), edtTillNumber));
    auto* hint = new QLabel(QStringLiteral("Setiap komputer kasir di toko memakai nomor yang berbeda (01-99)"), this);
    hint->setObjectName(QStringLiteral("lblTillNumberHint"));
    btnSave = new QPushButton(QStringLiteral("SIMPAN"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nomor Kasir"), this));
    layout->addWidget(edtTillNumber);
    layout->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    runOnShow(this, [this] { FormShow(); });
    clickOnEnter({edtTillNumber}, btnSave);
    connect(btnSave, &QPushButton::clicked, this, reported(this, &frmTillSetting::btnSaveClick));
    connect(btnClose, &QPushButton::clicked, this, reported(this, &frmTillSetting::btnCloseClick));
}

void frmTillSetting::FormShow() { edtTillNumber->setText(tillNumber()); }

void frmTillSetting::btnSaveClick() {
    QString n = edtTillNumber->text().trimmed();
    // A single digit such as 7 becomes 07. An empty field stays empty and two digits stay as they
    // are, and both reach isTillNumber unchanged.
    if (n.size() == 1) n.prepend(u'0');
    if (!isTillNumber(n)) {
        informUser(QStringLiteral("Nomor kasir harus 01 sampai 99"), this);
        return;
    }
    // Nothing is written unless the check passed, so a refused number leaves the stored one as it
    // was.
    Settings().setText(key::tillNumber, n);
    accept();
}

void frmTillSetting::btnCloseClick() { reject(); }

} // namespace zema
