#pragma once
// The complete master data download without a window: products, package contents, discount
// tiers, price levels and customers, page by page, one page a second. The download dialog
// drives it and shows what it reports; nothing here shows a message itself.
#include "master_save.h"
#include "server_client.h"

#include <QObject>
#include <array>
#include <functional>
#include <memory>

class QTimer;

namespace zema {

// One page request of one kind: the token and the paging position, the reply's array checked.
struct MasterPage {
    ServerReply reply;
    std::optional<QJsonArray> items; // empty optional: status not "OK" or the array is missing
};
// Throws TransferError when the transfer fails.
MasterPage requestMasterPage(ServerClient& client, MasterKind kind, const QString& token, const QString& position);

class MasterDownload : public QObject {
    Q_OBJECT
public:
    // token: read at every page (the main window's edtLoginToken).
    explicit MasterDownload(std::function<QString()> token, QObject* parent = nullptr);
    ~MasterDownload() override;

    QTimer* tmrDelay;                // 2000 ms: starts the products
    QTimer* tmrDelayDownloadProduct; // 1000 ms each: the next page of their kind
    QTimer* tmrDelayDownloadPack;
    QTimer* tmrDelayDownloadDiscount;
    QTimer* tmrDelayDownloadLevel;
    QTimer* tmrDelayDownloadCustomer;

    // When the server answers: the data version set to "0" and the four tables emptied, so an
    // interrupted download is repeated at the next settings read; the server's version (from
    // the products) is stored only when the customers have reached their empty page. Then all
    // positions "0", running, and the products two seconds later.
    void start();
    // Running flag off: a page timer that still fires does nothing more (closing the dialog).
    void stop();

    // Empties table_product, table_pack, table_discount and table_level (not table_customer).
    static void databaseReset();

    void productDownload() { download(MasterKind::Product); }
    void packDownload() { download(MasterKind::Pack); }
    void discountDownload() { download(MasterKind::Discount); }
    void levelDownload() { download(MasterKind::Level); }
    void customerDownload() { download(MasterKind::Customer); }
    // One page of one kind. A transfer failure is thrown (from a timer: to the top-level handler).
    void download(MasterKind kind);

    bool running() const { return running_; }
    QString position(MasterKind kind) const { return positions_[size_t(kind)]; }
    ServerClient& client(MasterKind kind) { return *clients_[size_t(kind)]; }
    QTimer* timer(MasterKind kind) const;

signals:
    // The status line text ("Download produk..", "Wait...").
    void statusText(const QString& text);
    // The server could not be reached before a page: the caller tells the user; the data
    // version is then set to "0" and finished() follows.
    void unreachable(zema::Unreached why);
    // The download ended (done, refused, failed or no token): the dialog closes.
    void finished();

private:
    void finish();
    void tmrFired(QTimer* t, MasterKind kind);

    std::function<QString()> token_;
    bool running_ = false;
    std::array<QString, 5> positions_;
    std::array<std::unique_ptr<ServerClient>, 5> clients_;
    // The server's data version from the products; stored only when all five kinds are done.
    QString serverVersion_;
};

} // namespace zema
