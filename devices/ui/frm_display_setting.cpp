/*
 * Edits the pole display settings and toggles an on-screen copy of the display. FormShow is handed
 * to runOnShow, and it loads the width, port and on/off flag from Settings into the fields. It
 * also refreshes the copy button's caption. SIMPAN writes all three values in one setMany and then
 * calls the display's displayInit. The dialog is accepted only when that call returns. The mirror
 * window is made lazily on the first click and then kept by pointer. It is only ever shown or
 * hidden after that, and showMirrorCaption keeps the button text in step with its visibility.
 */
#include "frm_display_setting.h"

#include "devices/pole_display.h"
#include "frm_display_mirror.h"

#include "common/reported.h"
#include "storage/settings.h"
#include "widgets/dialog_steps.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace zema {

namespace {
// Builds a right-aligned field that takes up to four digits, and it accepts an empty field. The
// validator is parented to the field, so it is destroyed with it.
QLineEdit* numberEdit(const char* name, const QString& text, QWidget* parent) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), e));
    return e;
}
} // namespace

frmDisplaySetting::frmDisplaySetting(PoleDisplay& display, QWidget* parent) : QDialog(parent), display_(display) {
    setObjectName(QStringLiteral("frmDisplaySetting"));
    runOnShow(this, [this] { FormShow(); });
    setWindowTitle(QStringLiteral("Pengaturan Customer Display"));
    setModal(true);

    // These defaults, 40 and 3, are overwritten with the stored values by FormShow.
    edtDisplayMaxChar = numberEdit("edtDisplayMaxChar", QStringLiteral("40"), this);
    edtComportNumber = numberEdit("edtComportNumber", QStringLiteral("3"), this);
    auto* lblMaxChar = new QLabel(QStringLiteral("Panjang Karakter Display"), this);
    lblMaxChar->setObjectName(QStringLiteral("lblDisplayMaxChar"));
    lblMaxChar->setBuddy(edtDisplayMaxChar);
    auto* lblComport = new QLabel(QStringLiteral("Nomor Comport Display"), this);
    lblComport->setObjectName(QStringLiteral("lblComportNumber"));
    lblComport->setBuddy(edtComportNumber);
    chkCustomerDisplay = new QCheckBox(QStringLiteral("Aktifkan Customer Display"), this);
    chkCustomerDisplay->setObjectName(QStringLiteral("chkCustomerDisplay"));
    auto* support = new QLabel(QStringLiteral("Support Customer Display merk IWARE VFD230"), this);
    support->setObjectName(QStringLiteral("lblSupport"));
    btnSave = new QPushButton(QStringLiteral("SIMPAN"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnMirror = new QPushButton(QStringLiteral("Tampilkan di Layar"), this);
    btnMirror->setObjectName(QStringLiteral("btnMirror"));
    btnMirror->setToolTip(QStringLiteral("Salinan tampilan customer display di layar kasir"));
    // Enter on the focused SIMPAN saves; the other buttons take Space or a click.
    btnSave->setAutoDefault(true);
    btnClose->setAutoDefault(false);
    btnMirror->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    fields->addWidget(lblMaxChar, 0, 0);
    fields->addWidget(edtDisplayMaxChar, 0, 1);
    fields->addWidget(lblComport, 1, 0);
    fields->addWidget(edtComportNumber, 1, 1);
    layout->addLayout(fields);
    layout->addWidget(chkCustomerDisplay);
    layout->addWidget(support);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnMirror);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    clickOnEnter({edtDisplayMaxChar, edtComportNumber}, btnSave);
    connect(btnSave, &QPushButton::clicked, this, reported(this, &frmDisplaySetting::btnSaveClick));
    connect(btnClose, &QPushButton::clicked, this, reported(this, &frmDisplaySetting::btnCloseClick));
    connect(btnMirror, &QPushButton::clicked, this, reported(this, &frmDisplaySetting::btnMirrorClick));
}

void frmDisplaySetting::FormShow() {
    const Settings s;
    edtDisplayMaxChar->setText(QString::number(s.integer(key::displayMaxChar)));
    edtComportNumber->setText(QString::number(s.integer(key::comportNumber)));
    chkCustomerDisplay->setChecked(s.boolean(key::customerDisplay));
    showMirrorCaption(); // the copy may have been closed on its own
    // Focus goes to SIMPAN, which is the only autoDefault button, so Enter saves right away.
    btnSave->setFocus();
}

void frmDisplaySetting::btnSaveClick() {
    // An empty field is 0, as the numeric field reports it.
    Settings().setMany(
        {{key::displayMaxChar, QString::number(edtDisplayMaxChar->text().toInt())},
         {key::comportNumber, QString::number(edtComportNumber->text().toInt())},
         {key::customerDisplay, chkCustomerDisplay->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}});
    // A port that cannot be opened stops here: the settings stay written, the dialog stays open.
    display_.displayInit();
    // This line is reached only when displayInit returns, so the dialog closes only after it has
    // run.
    accept();
}

// Closing writes nothing. The fields are filled again from the settings by the next FormShow.
void frmDisplaySetting::btnCloseClick() { reject(); }

void frmDisplaySetting::btnMirrorClick() {
    // The copy is made once, on the first click. It is parented to the dialog's parent when there
    // is one, so it is not destroyed with the dialog. Otherwise it is parented to the dialog
    // itself.
    if (!mirror_) mirror_ = new frmDisplayMirror(display_, parentWidget() ? parentWidget() : this);
    // Each click flips the copy: a hidden copy is shown and a visible copy is hidden.
    mirror_->setVisible(!mirror_->isVisible());
    // The copy is raised only when it has just been shown, so it comes in front of the cashier's
    // windows.
    if (mirror_->isVisible()) mirror_->raise();
    showMirrorCaption();
}

void frmDisplaySetting::showMirrorCaption() {
    // The caption offers to show the copy when there is no copy yet or it is hidden. It offers to
    // hide the copy while it is visible.
    btnMirror->setText(mirror_ && mirror_->isVisible() ? QStringLiteral("Sembunyikan dari Layar")
                                                       : QStringLiteral("Tampilkan di Layar"));
}

} // namespace zema
