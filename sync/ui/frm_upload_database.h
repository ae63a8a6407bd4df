#pragma once
// The takings dialog ("Laporan"): the logged-in cashier's takings of the day and the ledger
// upload by hand, with a progress bar and STOP.
#include "sync/ledger_upload.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zema {

class SalesWindow;

class frmUploadDatabase : public QDialog {
    Q_OBJECT
public:
    explicit frmUploadDatabase(SalesWindow& main, QWidget* parent = nullptr);

    QLabel* pnlTitle;
    QLabel* pnlDate;
    QLabel* pnlCashflowTotal;
    QProgressBar* prgUpload;
    QPushButton* btnStop;
    QPushButton* btnUpload;
    QPushButton* btnPrint; // "CETAK": the day close on the receipt printer

    void btnUploadClick();
    void btnStopClick();
    void btnPrintClick();
    LedgerUpload& upload() { return upload_; }

protected:
    void closeEvent(QCloseEvent* e) override;

public slots:
    // Escape: refused like the close box while a transfer runs.
    void reject() override;

private:
    void FormShow();
    void setIdle();
    bool refuseClose();
    void clUploaderProcessCompleted(const LedgerUpload::Result& result);

    SalesWindow& main_;
    LedgerUpload upload_;
};

} // namespace zema
