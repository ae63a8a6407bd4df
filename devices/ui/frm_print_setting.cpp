/*
 * Edits the receipt printer, the cash drawer and the day-close settings. FormShow is handed to
 * runOnShow. Each time it runs, it reloads every field from Settings and rebuilds the printer list
 * from printerNames(), with a default entry whose data is empty. SIMPAN writes all eight keys in
 * one setMany. It reads the printer and pin through chosenPrinter and chosenPin, so what is stored
 * is the item data, not the visible text. TES CETAK prints a test slip with the current, unsaved
 * field values and saves nothing. A failure is logged and shown in a box.
 */
#include "frm_print_setting.h"

#include "devices/raw_print.h"
#include "devices/test_slip.h"

#include "common/logging.h"
#include "common/reported.h"
#include "storage/settings.h"
#include "widgets/dialog_steps.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"

#include <QCheckBox>
#include <QComboBox>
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

    // The "48" only holds until FormShow sets the stored width.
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
    cmbPrinter = new QComboBox(this);
    cmbPrinter->setObjectName(QStringLiteral("cmbPrinter"));
    btnTestPrint = new QPushButton(QStringLiteral("TES CETAK"), this);
    btnTestPrint->setObjectName(QStringLiteral("btnTestPrint"));
    chkOpenDrawer = new QCheckBox(QStringLiteral("Buka Laci Kas setelah Pembayaran"), this);
    chkOpenDrawer->setObjectName(QStringLiteral("chkOpenDrawer"));
    cmbDrawerPin = new QComboBox(this);
    cmbDrawerPin->setObjectName(QStringLiteral("cmbDrawerPin"));
    // Each item's data holds the pin number itself, and chosenPin reads it back.
    cmbDrawerPin->addItem(QStringLiteral("Pin 2"), 2);
    cmbDrawerPin->addItem(QStringLiteral("Pin 5"), 5);
    chkCountCash = new QCheckBox(QStringLiteral("Hitung Kas saat Cetak Laporan"), this);
    chkCountCash->setObjectName(QStringLiteral("chkCountCash"));
    edtOpeningFloat = new MoneyEdit(this);
    edtOpeningFloat->setObjectName(QStringLiteral("edtOpeningFloat"));
    btnSave = new QPushButton(QStringLiteral("SIMPAN"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // None of the three buttons becomes the dialog's default, so Enter does not press TES CETAK or
    // TUTUP on its own.
    for (QPushButton* b : {btnTestPrint, btnSave, btnClose})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Printer Struk"), this));
    auto* printerRow = new QHBoxLayout;
    printerRow->addWidget(cmbPrinter, 1);
    printerRow->addWidget(btnTestPrint);
    layout->addLayout(printerRow);
    layout->addWidget(new QLabel(QStringLiteral("Panjang Karakter Cetak"), this));
    layout->addWidget(edtReceiptMaxLine);
    layout->addWidget(hint);
    layout->addWidget(chkAutoPrint);
    layout->addWidget(chkAutoCut);
    auto* drawerRow = new QHBoxLayout;
    drawerRow->addWidget(chkOpenDrawer, 1);
    drawerRow->addWidget(cmbDrawerPin);
    layout->addLayout(drawerRow);
    layout->addWidget(chkCountCash);
    auto* floatRow = new QHBoxLayout;
    floatRow->addWidget(new QLabel(QStringLiteral("Modal Awal Laci"), this));
    floatRow->addWidget(edtOpeningFloat, 1);
    layout->addLayout(floatRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Tab walks the dialog as it is laid out, top to bottom (the printer row was created later).
    QWidget* const order[] = {cmbPrinter,   btnTestPrint, edtReceiptMaxLine, chkAutoPrint, chkAutoCut, chkOpenDrawer,
                              cmbDrawerPin, chkCountCash, edtOpeningFloat,   btnSave,      btnClose};
    // Chains each widget to the next in the array: 11 widgets give 10 setTabOrder calls, from
    // cmbPrinter to btnClose.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    runOnShow(this, [this] { FormShow(); });
    clickOnEnter({edtReceiptMaxLine}, btnSave);
    connect(btnSave, &QPushButton::clicked, this, reported(this, &frmPrintSetting::btnSaveClick));
    connect(btnClose, &QPushButton::clicked, this, reported(this, &frmPrintSetting::btnCloseClick));
    connect(btnTestPrint, &QPushButton::clicked, this, reported(this, &frmPrintSetting::btnTestPrintClick));
}

void frmPrintSetting::FormShow() {
    const Settings s;
    edtReceiptMaxLine->setText(QString::number(s.integer(key::receiptMaxLine)));
    chkAutoPrint->setChecked(s.boolean(key::autoPrint));
    chkAutoCut->setChecked(s.boolean(key::autoCut));

    // The list is cleared and rebuilt on every show, so a printer queue added since the last show
    // appears.
    cmbPrinter->clear();
    const QStringList printers = printerNames();
    // The first entry always carries empty data. When queues exist, its label names the first
    // queue reported.
    cmbPrinter->addItem(printers.isEmpty() ? QStringLiteral("Printer default")
                                           : QStringLiteral("Printer default (%1)").arg(printers.first()),
                        QString());
    for (const QString& p : printers)
        cmbPrinter->addItem(p, p);
    const QString chosen = s.text(key::printerName).trimmed();
    // A queue that is gone stays chosen until the shop picks another.
    if (!chosen.isEmpty() && cmbPrinter->findData(chosen) < 0) cmbPrinter->addItem(chosen, chosen);
    // After the append above, findData finds any non-empty choice. An empty stored name selects
    // the default entry at index 0.
    cmbPrinter->setCurrentIndex(chosen.isEmpty() ? 0 : cmbPrinter->findData(chosen));

    chkOpenDrawer->setChecked(s.boolean(key::openDrawer));
    // Only a stored 5 selects "Pin 5". A stored 2, 0 or any other number selects "Pin 2".
    cmbDrawerPin->setCurrentIndex(s.integer(key::drawerPin) == 5 ? 1 : 0);
    chkCountCash->setChecked(s.boolean(key::countCash));
    edtOpeningFloat->setValue(s.text(key::openingFloat).toDouble());
    edtReceiptMaxLine->setFocus(); // the width is what a new printer needs first
}

QString frmPrintSetting::chosenPrinter() const { return cmbPrinter->currentData().toString(); }

// Any item data other than 5 counts as pin 2, so the result is always 2 or 5.
int frmPrintSetting::chosenPin() const { return cmbDrawerPin->currentData().toInt() == 5 ? 5 : 2; }

void frmPrintSetting::btnSaveClick() {
    // An empty field is 0, as the numeric field reports it.
    const int width = edtReceiptMaxLine->text().toInt();
    // Each checkbox is stored as "1" or "0".
    const auto flag = [](const QCheckBox* c) { return c->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // The opening float is written without decimals, so 150000.4 becomes "150000". The printer
    // name is empty when the default entry is chosen.
    Settings().setMany({{key::receiptMaxLine, QString::number(width)},
                        {key::autoPrint, flag(chkAutoPrint)},
                        {key::autoCut, flag(chkAutoCut)},
                        {key::printerName, chosenPrinter()},
                        {key::openDrawer, flag(chkOpenDrawer)},
                        {key::drawerPin, QString::number(chosenPin())},
                        {key::countCash, flag(chkCountCash)},
                        {key::openingFloat, QString::number(edtOpeningFloat->value(), 'f', 0)}});
    accept();
}

void frmPrintSetting::btnCloseClick() { reject(); }

void frmPrintSetting::btnTestPrintClick() {
    // Uses the width in the field, not the saved one, so a width can be tried before saving. An
    // empty field gives 0.
    const int width = edtReceiptMaxLine->text().toInt();
    try {
        // A pin is passed only when the drawer box is checked; otherwise nullopt means no drawer
        // pulse.
        printTestSlip(chosenPrinter(), width,
                      chkOpenDrawer->isChecked() ? std::optional<int>(chosenPin()) : std::nullopt);
    } catch (const std::exception& e) {
        qCWarning(lcDevices) << "test slip not printed:" << e.what();
        informUser(QStringLiteral("Tes cetak gagal: ") + QString::fromUtf8(e.what()), this);
    }
}

} // namespace zema
