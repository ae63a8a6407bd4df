#pragma once
// Receipt printer settings: width in characters, automatic print, driver page for the cut, the
// printer, the cash drawer on it, and the count of the drawer at the day close.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zema {

class MoneyEdit;

class frmPrintSetting : public QDialog {
    Q_OBJECT
public:
    explicit frmPrintSetting(QWidget* parent = nullptr);

    QLineEdit* edtReceiptMaxLine = nullptr;
    QCheckBox* chkAutoPrint = nullptr;
    QCheckBox* chkAutoCut = nullptr;
    // The scheduler's queues; the first entry is the default destination, stored as empty.
    QComboBox* cmbPrinter = nullptr;
    QPushButton* btnTestPrint = nullptr; // "TES CETAK"
    QCheckBox* chkOpenDrawer = nullptr;
    QComboBox* cmbDrawerPin = nullptr; // pin 2 or 5
    QCheckBox* chkCountCash = nullptr;
    MoneyEdit* edtOpeningFloat = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
    void btnSaveClick();
    void btnCloseClick();
    // The test slip on the chosen printer at the width in the field, with the drawer pulse when
    // the drawer box is checked; a slip that did not print is told in a box.
    void btnTestPrintClick();

private:
    // printer_name of the chosen entry: empty for the default destination.
    QString chosenPrinter() const;
    int chosenPin() const;
};

} // namespace zema
