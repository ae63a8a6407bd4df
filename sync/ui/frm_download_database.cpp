/*
 * A modal dialog that runs a master-data download and shows its progress. The constructor lays out
 * the wheel and texts, creates a MasterDownload that reads the sales window's token at each call,
 * exposes the download's timers under the dialog's names and wires its status, unreachable and
 * finished signals. Showing the dialog starts the download; hiding it by the program or by the
 * close box stops it.
 */
#include "frm_download_database.h"

#include "busy_indicator.h"

#include "common/helpers.h"
#include "common/reported.h"
#include "register/sales_window.h"
#include "widgets/dialog_steps.h"
#include "widgets/message_box.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace zema {

frmDownloadDatabase::frmDownloadDatabase(SalesWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("frmDownloadDatabase"));
    runOnShow(this, [this] { FormShow(); });
    setWindowTitle(QStringLiteral("Download Database"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    lblInfo = new QLabel(QStringLiteral("loading..."));
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    aniWait = new BusyIndicator;
    aniWait->setAnimate(true);
    auto* lblWait = new QLabel(QStringLiteral("Mohon sabar menunggu..."));
    lblWait->setAlignment(Qt::AlignCenter);
    auto* lblClose = new QLabel(QStringLiteral("Form akan menutup sendiri setelah proses selesai"));
    lblClose->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(aniWait, 0, Qt::AlignHCenter);
    layout->addWidget(lblWait);
    layout->addWidget(lblClose);
    layout->addWidget(lblInfo);
    setFixedSize(360, 170);

    // The token is read through the lambda when the download asks for it, so a login made after
    // the dialog was built is used.
    download_ = new MasterDownload([this] { return main_.state().edtLoginToken; }, this);
    // Aliases only: the timers belong to download_.
    tmrDelay = download_->tmrDelay;
    tmrDelayDownloadProduct = download_->tmrDelayDownloadProduct;
    tmrDelayDownloadPack = download_->tmrDelayDownloadPack;
    tmrDelayDownloadDiscount = download_->tmrDelayDownloadDiscount;
    tmrDelayDownloadLevel = download_->tmrDelayDownloadLevel;
    tmrDelayDownloadCustomer = download_->tmrDelayDownloadCustomer;
    connect(download_, &MasterDownload::statusText, lblInfo, &QLabel::setText);
    connect(download_, &MasterDownload::unreachable, this,
            [this](Unreached why) { informUser(connectionFailedMessage(why), this); });
    // close() hides the dialog without a spontaneous event, so hideEvent also stops the download.
    connect(download_, &MasterDownload::finished, this, reported([this] { close(); }));
}

frmDownloadDatabase::~frmDownloadDatabase() = default;

void frmDownloadDatabase::keyPressEvent(QKeyEvent* e) {
    // No buttons: the dialog closes by itself or through its close box, never by a stray Escape.
    if (e->key() == Qt::Key_Escape) {
        // Accepted and not passed on, so QDialog never turns Escape into reject().
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmDownloadDatabase::hideEvent(QHideEvent* e) {
    // Closed by itself or by the close box: later page timers find the flag off.
    if (!e->spontaneous()) download_->stop();
    QDialog::hideEvent(e);
}

void frmDownloadDatabase::FormShow() {
    // Reset on every show, so the last text of an earlier run is not left in place.
    lblInfo->setText(QStringLiteral("loading..."));
    download_->start();
}

} // namespace zema
