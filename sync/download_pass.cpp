/*
 * Drives the partial download of package, discount and level data through one one-shot timer.
 * databaseDownloadUpdate empties the pending kinds' tables, resets positions and starts the timer.
 * Each timeout runs dispatch, which fetches one page of the first pending kind in kPassKinds
 * order. download rearms the timer after every page until no kind is pending, and then passEnded
 * is emitted. passAllowed in the shared ServiceState can halt the pass between pages and while a
 * page is on its way.
 */
#include "download_pass.h"

#include "service_state.h"

#include "common/logging.h"
#include "common/named_timer.h"
#include "common/reported.h"
#include "storage/db.h"
#include "storage/dbfiles.h"

#include <QTimer>
#include <stdexcept>

namespace zema {

namespace {
// This order sets the order of the pass, and it matches slot, which indexes kTexts, pending_,
// positions_ and clients_ (Pack 0, Discount 1, Level 2).
constexpr MasterKind kPassKinds[] = {MasterKind::Pack, MasterKind::Discount, MasterKind::Level};
struct PassTexts {
    const char* before;
    const char* after;
};
constexpr PassTexts kTexts[] = {{"Download paket", "Download paket..."},
                                {"Download diskon", "Download diskon.."},
                                {"Download level", "Download level.."}};

void emptyTable(const char* table) {
    if (!databaseFileExists(kDataDb)) return;
    Database db(kDataDb);
    db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}
} // namespace

DownloadPass::DownloadPass(ServiceState& state, QObject* parent) : QObject(parent), state_(state) {
    setObjectName(QStringLiteral("downloadPass"));
    tmrDelayDownloadDatabase = namedTimer(this, "tmrDelayDownloadDatabase", 1000);
    connect(tmrDelayDownloadDatabase, &QTimer::timeout, this, reported([this] { dispatch(); }));
    for (MasterKind k : kPassKinds) {
        clients_[size_t(slot(k))] = std::make_unique<ServerClient>(masterKind(k).endpoint);
        positions_[size_t(slot(k))] = QStringLiteral("0");
    }
}

DownloadPass::~DownloadPass() = default;

int DownloadPass::slot(MasterKind kind) {
    switch (kind) {
    case MasterKind::Pack: return 0;
    case MasterKind::Discount: return 1;
    case MasterKind::Level: return 2;
    default: break;
    }
    // Callers must pass only Pack, Discount or Level; any other kind throws.
    throw std::logic_error("not a kind of the partial download");
}

bool DownloadPass::pending(MasterKind kind) const { return pending_[size_t(slot(kind))]; }
void DownloadPass::setPending(MasterKind kind, bool on) { pending_[size_t(slot(kind))] = on; }
QString DownloadPass::position(MasterKind kind) const { return positions_[size_t(slot(kind))]; }
ServerClient& DownloadPass::client(MasterKind kind) { return *clients_[size_t(slot(kind))]; }

void DownloadPass::databaseResetPack() { emptyTable("table_pack"); }
void DownloadPass::databaseResetDiscount() { emptyTable("table_discount"); }
void DownloadPass::databaseResetLevel() { emptyTable("table_level"); }

void DownloadPass::databaseDownloadUpdate() {
    if (pending(MasterKind::Pack)) databaseResetPack();
    if (pending(MasterKind::Discount)) databaseResetDiscount();
    if (pending(MasterKind::Level)) databaseResetLevel();
    // Every position goes back to "0", also those of kinds not pending, which this pass does not
    // page.
    for (QString& p : positions_)
        p = QStringLiteral("0");
    state_.passAllowed = true;
    tmrDelayDownloadDatabase->start();
}

void DownloadPass::dispatch() {
    tmrDelayDownloadDatabase->stop();
    for (MasterKind k : kPassKinds) {
        if (pending(k)) {
            download(k);
            // Only one kind is handled per tick; the next tick comes from download restarting the
            // timer.
            return;
        }
    }
    emit passEnded();
}

void DownloadPass::download(MasterKind kind) {
    const size_t s = size_t(slot(kind));
    state_.settingsRead();
    // These returns do not rearm the timer or emit passEnded, so a missing login, an unreachable
    // server or a halted pass ends the pass without the end signal.
    if (state_.edtLoginToken.size() < 6) return;
    if (!serverReachable() || !state_.passAllowed) return;
    ServerClient& client = *clients_[s];
    // A busy client is retried on the next tick instead of getting a second request.
    if (client.isBusy()) {
        tmrDelayDownloadDatabase->start();
        return;
    }
    emit info(QString::fromLatin1(kTexts[s].before));
    const MasterPage page = requestMasterPage(client, kind, state_.edtLoginToken, positions_[s]);
    // "EXIT" while the page was on its way: nothing more of this pass.
    if (!state_.passAllowed) return;
    // A reply without an items array ends the pass and leaves the kind pending.
    if (!page.items) {
        emit passEnded();
        return;
    }
    if (page.items->isEmpty()) {
        // An empty page means the kind is complete; on the next tick dispatch moves on to the next
        // pending kind or ends the pass.
        pending_[s] = false;
    } else {
        try {
            masterSavePage(kind, *page.items, positions_[s]);
        } catch (const std::exception& e) {
            qCWarning(lcSync, "partial download of %s ended: %s", qPrintable(masterKind(kind).arrayKey), e.what());
            emit passEnded();
            return;
        }
        emit info(QString::fromLatin1(kTexts[s].after));
    }
    tmrDelayDownloadDatabase->start();
}

} // namespace zema
