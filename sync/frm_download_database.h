/*
 * Declares the complete-download dialog. It holds one client, one paging position and one one-shot
 * timer per master kind, each chosen by MasterKind, plus tmrDelay for the start. The timers are
 * public members, and position, client and timer give per-kind access; download is private and
 * runs only from the timers.
 */
#pragma once
// The complete master data download: products, package contents, discount tiers, price levels
// and customers, page by page, one page a second; closes by itself when done.
#include "master_save.h"
#include "server_client.h"

#include <QDialog>
#include <array>
#include <memory>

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
    QTimer* tmrDelay;
    QTimer* tmrDelayDownloadProduct;
    QTimer* tmrDelayDownloadPack;
    QTimer* tmrDelayDownloadDiscount;
    QTimer* tmrDelayDownloadLevel;
    QTimer* tmrDelayDownloadCustomer;

    void databaseReset();
    void productDownload() { download(MasterKind::Product); }
    void packDownload() { download(MasterKind::Pack); }
    void discountDownload() { download(MasterKind::Discount); }
    void levelDownload() { download(MasterKind::Level); }
    void customerDownload() { download(MasterKind::Customer); }

    // True from a show by the program until the next hide by the program; download ticks do
    // nothing while it is false.
    bool running() const { return running_; }
    QString position(MasterKind kind) const { return positions_[size_t(kind)]; }
    ServerClient& client(MasterKind kind) { return *clients_[size_t(kind)]; }
    QTimer* timer(MasterKind kind) const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void FormShow();
    void download(MasterKind kind);
    void tmrFired(QTimer* t, MasterKind kind);

    SalesWindow& main_;
    bool running_ = false;
    // Indexed by size_t(MasterKind), so these arrays need the five kinds to have values 0 to 4.
    std::array<QString, 5> positions_;
    std::array<std::unique_ptr<ServerClient>, 5> clients_;
};

} // namespace zema
