#pragma once
// Pole display settings: width in characters, port number, on/off; and the on-screen copy.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zema {

class PoleDisplay;
class frmDisplayMirror;

class frmDisplaySetting : public QDialog {
    Q_OBJECT
public:
    // The on-screen copy is a window of its own beside the parent, so it stays after the dialog
    // closes.
    explicit frmDisplaySetting(PoleDisplay& display, QWidget* parent = nullptr);

    QLineEdit* edtDisplayMaxChar = nullptr;
    QLineEdit* edtComportNumber = nullptr;
    QCheckBox* chkCustomerDisplay = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnMirror = nullptr;
    frmDisplayMirror* mirror() const { return mirror_; }

    void FormShow();
    void btnSaveClick();
    void btnCloseClick();
    // Shows the on-screen copy, or hides it when it shows (a double click on the copy hides it too).
    void btnMirrorClick();

private:
    void showMirrorCaption();

    PoleDisplay& display_;
    frmDisplayMirror* mirror_ = nullptr;
};

} // namespace zema
