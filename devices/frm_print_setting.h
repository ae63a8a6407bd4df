#pragma once
// Receipt printer settings: width in characters, automatic print, driver page for the cut.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zema {

class frmPrintSetting : public QDialog {
    Q_OBJECT
public:
    explicit frmPrintSetting(QWidget* parent = nullptr);

    QLineEdit* edtReceiptMaxLine = nullptr;
    QCheckBox* chkAutoPrint = nullptr;
    QCheckBox* chkAutoCut = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
    void btnSaveClick();
    void btnCloseClick();
};

} // namespace zema
