/*
 * Holds a MasterDownload and hands its per-kind download calls, running state, position text,
 * server clients and timers straight through to it, so callers reach the download through the
 * dialog. Every forwarder except databaseReset dereferences download_, so download_ must point to
 * a live MasterDownload before any of them is called.
 */
#pragma once
// The download dialog: shows the complete master data download (MasterDownload) and closes by
// itself when it ends.
#include "sync/master_download.h"

#include <QDialog>

class QLabel;
class QTimer;

namespace zema {

class SalesWindow;
class BusyIndicator;

class frmDownloadDatabase : public QDialog {
    Q_OBJECT
public:
    explicit frmDownloadDatabase(SalesWindow& main, QWidget* parent = nullptr);
    ~frmDownloadDatabase() override;

    QLabel* lblInfo;
    BusyIndicator* aniWait;
    // The download's own timers, under their names.
    QTimer* tmrDelay;
    QTimer* tmrDelayDownloadProduct;
    QTimer* tmrDelayDownloadPack;
    QTimer* tmrDelayDownloadDiscount;
    QTimer* tmrDelayDownloadLevel;
    QTimer* tmrDelayDownloadCustomer;

    MasterDownload& download() { return *download_; }
    // Called on the MasterDownload class rather than through download_, so it does not depend on
    // the download object at all.
    void databaseReset() { MasterDownload::databaseReset(); }
    void productDownload() { download_->productDownload(); }
    void packDownload() { download_->packDownload(); }
    void discountDownload() { download_->discountDownload(); }
    void levelDownload() { download_->levelDownload(); }
    void customerDownload() { download_->customerDownload(); }

    // Each of these reads takes a MasterKind as the key into the download's per-kind state.
    bool running() const { return download_->running(); }
    QString position(MasterKind kind) const { return download_->position(kind); }
    ServerClient& client(MasterKind kind) { return download_->client(kind); }
    QTimer* timer(MasterKind kind) const { return download_->timer(kind); }

protected:
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();

    // A reference member, so the SalesWindow must outlive this dialog.
    SalesWindow& main_;
    MasterDownload* download_;
};

} // namespace zema
