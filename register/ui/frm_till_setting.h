#pragma once
// The till's number within its store (two digits, 01-99). The store server's number, when it
// sends one with the login record, replaces what is set here at the next refresh.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zema {

class frmTillSetting : public QDialog {
    Q_OBJECT
public:
    explicit frmTillSetting(QWidget* parent = nullptr);

    QLineEdit* edtTillNumber = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
    void btnSaveClick();
    void btnCloseClick();
};

} // namespace zema
