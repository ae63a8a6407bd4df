/*
 * Builds the takings dialog: a title, the date, the day's takings in a large font, a progress bar,
 * and the STOP, CETAK and UPLOAD buttons. UPLOAD checks the server and the master ledger file,
 * sets on_change to "0" through the main window, and starts LedgerUpload with the login token.
 * LedgerUpload's progress signal drives the bar, and its finished signal ends in
 * clUploaderProcessCompleted. That method sets on_change back to "1" when anything was left
 * unsent, then reports the outcome. While the upload is busy, both the close box and Escape are
 * refused.
 */
#include "frm_upload_database.h"

#include "storage/takings.h"

#include "common/helpers.h"
#include "common/reported.h"
#include "register/sales_window.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "widgets/dialog_steps.h"
#include "widgets/message_box.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zema {

frmUploadDatabase::frmUploadDatabase(SalesWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("frmUploadDatabase"));
    setWindowTitle(QStringLiteral("Laporan"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    pnlTitle = new QLabel(QStringLiteral("Keuangan Zema di Komputer Ini"));
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setAlignment(Qt::AlignCenter);
    pnlTitle->setFrameShape(QFrame::Panel);
    pnlDate = new QLabel;
    pnlDate->setObjectName(QStringLiteral("pnlDate"));
    pnlDate->setAlignment(Qt::AlignCenter);
    pnlCashflowTotal = new QLabel(QStringLiteral("0"));
    pnlCashflowTotal->setObjectName(QStringLiteral("pnlCashflowTotal"));
    pnlCashflowTotal->setAlignment(Qt::AlignCenter);
    QFont big = pnlCashflowTotal->font();
    big.setPointSize(28);
    big.setBold(true);
    pnlCashflowTotal->setFont(big);
    prgUpload = new QProgressBar;
    prgUpload->setObjectName(QStringLiteral("prgUpload"));
    prgUpload->setRange(0, 100);
    prgUpload->setValue(0);
    prgUpload->setFixedHeight(14);
    btnStop = new QPushButton(QStringLiteral("STOP"));
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnUpload = new QPushButton(QStringLiteral("UPLOAD"));
    btnUpload->setObjectName(QStringLiteral("btnUpload"));
    btnPrint = new QPushButton(QStringLiteral("CETAK"));
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    // With no default button, Enter in the dialog presses neither UPLOAD nor STOP.
    for (QPushButton* b : {btnStop, btnPrint, btnUpload}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStop);
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addStretch();
    buttons->addWidget(btnUpload);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTitle);
    layout->addWidget(pnlDate);
    layout->addWidget(pnlCashflowTotal);
    layout->addWidget(prgUpload);
    layout->addLayout(buttons);
    setFixedSize(380, 230);
    setIdle();

    connect(btnUpload, &QPushButton::clicked, this, reported([this] { btnUploadClick(); }));
    connect(btnStop, &QPushButton::clicked, this, reported([this] { btnStopClick(); }));
    connect(btnPrint, &QPushButton::clicked, this, reported([this] { btnPrintClick(); }));
    connect(&upload_, &LedgerUpload::progress, this, [this](qint64 sent, qint64 total) {
        // A total of 0 or less is skipped, which also avoids dividing by zero. The product is
        // taken in qint64 before the cast; for example, 3 sent of 12 gives 300 / 12 = 25.
        if (total <= 0) return;
        prgUpload->setValue(int(sent * 100 / total));
    });
    connect(&upload_, &LedgerUpload::finished, this, reported(this, &frmUploadDatabase::clUploaderProcessCompleted));
    // FormShow runs on every show, so the takings and the date are worked out again each time the
    // dialog opens.
    runOnShow(this, [this] { FormShow(); });
}

void frmUploadDatabase::setIdle() {
    btnUpload->setEnabled(true);
    btnStop->setEnabled(false);
}

void frmUploadDatabase::FormShow() {
    const QString day = dayText(), month = monthText(), year = yearText();
    // Set to "0" first, so if takingsText throws the label does not keep the previous total.
    pnlCashflowTotal->setText(QStringLiteral("0"));
    // The day, month and year read above feed both the takings lookup and the date label.
    pnlCashflowTotal->setText(takingsText(main_.state().edtLoginDetail, day, month, year));
    pnlDate->setText(day + u'/' + month + u'/' + year);
    // If a transfer is still running, a reopened dialog keeps UPLOAD off and STOP on.
    if (!upload_.isBusy()) setIdle();
}

void frmUploadDatabase::btnUploadClick() {
    // The buttons switch to the running state before the checks. The two failed checks go back
    // through setIdle, while the busy return keeps this state for the transfer already running.
    btnUpload->setEnabled(false);
    btnStop->setEnabled(true);
    if (!serverReachable()) {
        setIdle();
        informUser(QStringLiteral("Tidak terkoneksi ke server"), this);
        return;
    }
    if (!databaseFileExists(kMasterDb)) {
        setIdle();
        informUser(QStringLiteral("Data tidak ditemukan"), this);
        return;
    }
    if (upload_.isBusy()) return;
    // The service program leaves this ledger alone meanwhile.
    main_.settingsOnChange(QStringLiteral("0"));
    // Cleared before start, so the bar never shows progress left over from an earlier run.
    prgUpload->setValue(0);
    try {
        upload_.start(main_.state().edtLoginToken, kMasterDb);
    } catch (...) {
        // A ledger that cannot be copied: the service program tries again, and the error goes on
        // to the top-level handler.
        setIdle();
        main_.settingsOnChange(QStringLiteral("1"));
        throw;
    }
}

// The buttons are not reset here; that happens only in clUploaderProcessCompleted.
void frmUploadDatabase::btnStopClick() { upload_.stop(); }

void frmUploadDatabase::btnPrintClick() { main_.dayClosePrint(); }

void frmUploadDatabase::clUploaderProcessCompleted(const LedgerUpload::Result& result) {
    setIdle();
    // on_change was "0" since the start; whatever the server did not accept goes with the next
    // upload, by the service program if nobody presses UPLOAD again.
    const bool accepted = result.outcome == LedgerUpload::Outcome::Accepted;
    // on_change goes back to "1" when the upload was not accepted, when deleting the sent rows
    // reported an error, or when rows remain. For example, Accepted with rowsLeft 2 still sets
    // "1", while Accepted with no error and rowsLeft 0 leaves it at "0".
    if (!accepted || !result.deleteError.isEmpty() || result.deletion.rowsLeft > 0)
        main_.settingsOnChange(QStringLiteral("1"));
    // A bar at 100 % would read as success.
    if (!accepted) prgUpload->setValue(0);
    // Refreshed for every outcome, Stopped included.
    main_.unsentRefresh();
    switch (result.outcome) {
    case LedgerUpload::Outcome::Accepted:
        informUser(result.reply.text(QStringLiteral("message")), this);
        // Only Accepted closes the dialog, after the server's message has been shown.
        accept();
        break;
    case LedgerUpload::Outcome::Rejected: informUser(result.reply.text(QStringLiteral("message")), this); break;
    case LedgerUpload::Outcome::Unreadable:
        informUser(QStringLiteral("Upload gagal: jawaban server tidak terbaca"), this);
        break;
    case LedgerUpload::Outcome::Failed: informUser(QStringLiteral("Upload gagal: ") + result.errorText, this); break;
    case LedgerUpload::Outcome::Stopped: break; // the cashier's own choice
    }
}

// Shared by closeEvent and reject, so the close box and Escape are refused the same way while
// busy, and the cashier is told why.
bool frmUploadDatabase::refuseClose() {
    if (!upload_.isBusy()) return false;
    informUser(QStringLiteral("Proses upload sedang berlangsung"), this);
    return true;
}

void frmUploadDatabase::closeEvent(QCloseEvent* e) {
    if (refuseClose()) {
        // Ignoring the event keeps the dialog open.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void frmUploadDatabase::reject() {
    if (refuseClose()) return;
    QDialog::reject();
}

} // namespace zema
