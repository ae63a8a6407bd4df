#pragma once
// The service program's partial download pass: package contents, discount tiers and price
// levels that a change check found outdated are emptied and paged again from "0", one page a
// second, in that order. A kind stays pending until its empty page has arrived.
#include "master_download.h"

#include <QObject>
#include <array>
#include <memory>

class QTimer;

namespace zema {

struct ServiceState;

class DownloadPass : public QObject {
    Q_OBJECT
public:
    explicit DownloadPass(ServiceState& state, QObject* parent = nullptr);
    ~DownloadPass() override;

    // 1000 ms, one-shot: the dispatcher.
    QTimer* tmrDelayDownloadDatabase;

    // Only Pack, Discount and Level take part.
    bool pending(MasterKind kind) const;
    void setPending(MasterKind kind, bool on);
    QString position(MasterKind kind) const;
    ServerClient& client(MasterKind kind);

    // Each pending kind's table emptied (package contents, discount tiers, price levels, in
    // this order), their positions set to "0", the pass allowed and the dispatcher started.
    void databaseDownloadUpdate();
    static void databaseResetPack();
    static void databaseResetDiscount();
    static void databaseResetLevel();

    // The dispatcher: the page of the first pending kind, or the end of the pass.
    void dispatch();
    // One page of one kind (the settings read first). A transfer failure is thrown; the kind
    // stays pending.
    void download(MasterKind kind);
    void packDownload() { download(MasterKind::Pack); }
    void discountDownload() { download(MasterKind::Discount); }
    void levelDownload() { download(MasterKind::Level); }

signals:
    // Progress text for the cashier program ("Download paket", "Download paket...", ...).
    void info(const QString& text);
    // Nothing more pending, or a page failed: the cashier's label is blanked 2 s later.
    void passEnded();

private:
    static int slot(MasterKind kind);
    ServiceState& state_;
    std::array<bool, 3> pending_{};
    std::array<QString, 3> positions_;
    std::array<std::unique_ptr<ServerClient>, 3> clients_;
};

} // namespace zema
