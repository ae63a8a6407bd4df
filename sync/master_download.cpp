/*
 * Runs the five master-data kinds in order, from Product to Customer, one page per timer tick.
 * tmrDelay starts the products, each kind's own timer asks for its next page, and an empty page
 * moves straight on to the next kind. Each kind has its own ServerClient and paging position,
 * which masterSavePage advances to the last saved item's key. The token callback, a reachability
 * check and running_ are consulted before every page, and finish() clears running_ and emits
 * finished().
 */
#include "master_download.h"

#include "common/logging.h"
#include "common/named_timer.h"
#include "common/reported.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "storage/settings.h"

#include <QTimer>

namespace zema {

namespace {
struct KindTexts {
    const char* before;
    const char* after;
};
// Indexed by int(MasterKind), so the entries must stay in enum order: the text before a page, then
// the text after it is saved.
constexpr KindTexts kTexts[] = {
    {"Download produk..", "Download produk..."},     {"Download paket..", "Download paket..."},
    {"Download diskon..", "Download diskon.."},      {"Download level..", "Download level.."},
    {"Download customer..", "Download customer..."},
};
} // namespace

MasterPage requestMasterPage(ServerClient& client, MasterKind kind, const QString& token, const QString& position) {
    const MasterKindInfo& info = masterKind(kind);
    MasterPage page;
    page.reply = client.post({{QStringLiteral("token"), token}, {info.pagingField, position}});
    if (page.reply.status() == QStringLiteral("OK")) page.items = page.reply.array(info.arrayKey);
    return page;
}

MasterDownload::MasterDownload(std::function<QString()> token, QObject* parent)
    : QObject(parent), token_(std::move(token)) {
    setObjectName(QStringLiteral("masterDownload"));
    auto makeTimer = [this](const char* name, int ms) { return namedTimer(this, name, ms); };
    tmrDelay = makeTimer("tmrDelay", 2000);
    tmrDelayDownloadProduct = makeTimer("tmrDelayDownloadProduct", 1000);
    tmrDelayDownloadPack = makeTimer("tmrDelayDownloadPack", 1000);
    tmrDelayDownloadDiscount = makeTimer("tmrDelayDownloadDiscount", 1000);
    tmrDelayDownloadLevel = makeTimer("tmrDelayDownloadLevel", 1000);
    tmrDelayDownloadCustomer = makeTimer("tmrDelayDownloadCustomer", 1000);
    // tmrDelay has no kind of its own; its tick asks for the first product page.
    connect(tmrDelay, &QTimer::timeout, this, reported([this] { tmrFired(tmrDelay, MasterKind::Product); }));
    for (MasterKind k :
         {MasterKind::Product, MasterKind::Pack, MasterKind::Discount, MasterKind::Level, MasterKind::Customer}) {
        QTimer* t = timer(k);
        connect(t, &QTimer::timeout, this, reported([this, t, k] { tmrFired(t, k); }));
        clients_[size_t(k)] = std::make_unique<ServerClient>(masterKind(k).endpoint);
        positions_[size_t(k)] = QStringLiteral("0");
    }
}

MasterDownload::~MasterDownload() = default;

QTimer* MasterDownload::timer(MasterKind kind) const {
    switch (kind) {
    case MasterKind::Product: return tmrDelayDownloadProduct;
    case MasterKind::Pack: return tmrDelayDownloadPack;
    case MasterKind::Discount: return tmrDelayDownloadDiscount;
    case MasterKind::Level: return tmrDelayDownloadLevel;
    // Customer falls through to the final return, which also catches a value outside the enum.
    case MasterKind::Customer: break;
    }
    return tmrDelayDownloadCustomer;
}

void MasterDownload::tmrFired(QTimer* t, MasterKind kind) {
    // Stopped first so that each tick fetches one page, and the next page waits until download()
    // starts the timer again.
    t->stop();
    download(kind);
}

void MasterDownload::start() {
    // When the server does not answer, nothing is emptied and the stored version is kept; the
    // first page then reports unreachable().
    if (serverReachable()) {
        // From here until the customers are done the catalogue is incomplete: version "0" makes
        // the next settings read (or start) ask for the complete download again.
        Settings().setText(key::updateTimestamp, QStringLiteral("0"));
        databaseReset();
    }
    serverVersion_ = QString();
    // Every kind restarts from its first page, matching the emptied tables.
    for (QString& p : positions_)
        p = QStringLiteral("0");
    running_ = true;
    tmrDelay->start();
}

void MasterDownload::stop() { running_ = false; }

void MasterDownload::databaseReset() {
    if (!databaseFileExists(kDataDb)) return;
    Database db(kDataDb);
    db.exec(QStringLiteral("DELETE FROM table_product"));
    db.exec(QStringLiteral("DELETE FROM table_pack"));
    db.exec(QStringLiteral("DELETE FROM table_discount"));
    db.exec(QStringLiteral("DELETE FROM table_level"));
}

void MasterDownload::finish() {
    running_ = false;
    emit finished();
}

void MasterDownload::download(MasterKind kind) {
    const size_t k = size_t(kind);
    const QString token = token_ ? token_() : QString();
    // A token under six characters counts as no token: the download ends without a request.
    if (token.size() < 6) {
        finish();
        return;
    }
    if (const Reachability r = serverReachability(); !r.answered) {
        emit unreachable(r.why);
        Settings().setText(key::updateTimestamp, QStringLiteral("0"));
        finish();
        return;
    }
    // The token and reachability are checked before the running flag, so a tick after stop() can
    // still end in unreachable() and finished().
    if (!running_) return;
    ServerClient& client = *clients_[k];
    // A busy client is retried on the kind's next tick rather than sent a second request.
    if (client.isBusy()) {
        emit statusText(QStringLiteral("Wait..."));
        timer(kind)->start();
        return;
    }
    emit statusText(QString::fromLatin1(kTexts[k].before));
    // A transfer failure leaves here for the top-level handler; the dialog keeps its text.
    MasterPage page = requestMasterPage(client, kind, token, positions_[k]);

    try {
        // A missing array (status not "OK", or no array in the reply) ends the whole download with
        // no message, and the version stays as start() set it.
        if (!page.items) {
            finish();
            return;
        }
        // Taken from every product page, including the empty one, so the last product reply's
        // value wins.
        if (kind == MasterKind::Product) serverVersion_ = page.reply.text(QStringLiteral("update_timestamp"));
        if (page.items->isEmpty()) {
            if (kind != MasterKind::Customer) {
                // The next kind starts at once, from its position "0", without waiting for a
                // timer.
                download(MasterKind(int(kind) + 1));
                return;
            }
            // All five kinds complete: now the catalogue matches the server's version.
            if (!serverVersion_.isNull()) Settings().setText(key::updateTimestamp, serverVersion_);
            finish();
            return;
        }
        // For example, a page with product_id 10, 11 and 12 leaves the position at "12", and the
        // next tick asks from there.
        masterSavePage(kind, *page.items, positions_[k]);
        emit statusText(QString::fromLatin1(kTexts[k].after));
        timer(kind)->start();
    } catch (const std::exception& e) {
        // An error while handling the reply ends the download without a message.
        qCWarning(lcSync, "download of %s ended: %s", qPrintable(masterKind(kind).arrayKey), e.what());
        finish();
    }
}

} // namespace zema
