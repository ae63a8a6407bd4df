/*
 * A modal dialog that, when the program shows it, empties the product, pack, discount and level
 * tables and then pages all five master kinds from the server, products first, one page per timer
 * tick. tmrDelay gives a two-second start. After that, each kind's own one-shot timer calls
 * download for that kind. download posts the token and paging position, saves a non-empty page and
 * rearms the timer, or on an empty page goes straight on to the next kind. running_ is set on show
 * and cleared on hide, so ticks after closing stop early. The dialog closes itself after the
 * customers, on a bad reply or without a login.
 */
#include "frm_download_database.h"

#include "busy_indicator.h"
#include "common/helpers.h"

#include "common/db.h"
#include "common/dbfiles.h"
#include "common/sales_window.h"
#include "common/settings.h"

#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zema {

namespace {
struct KindTexts {
    const char* before;
    const char* after;
};
constexpr KindTexts kTexts[] = {
    {"Download produk..", "Download produk..."},   {"Download paket..", "Download paket..."},
    {"Download diskon..", "Download diskon.."},    {"Download level..", "Download level.."},
    {"Download customer..", "Download customer..."},
};
} // namespace

frmDownloadDatabase::frmDownloadDatabase(SalesWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("frmDownloadDatabase"));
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

    auto makeTimer = [this](const char* name, int ms) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        t->setSingleShot(true);
        return t;
    };
    tmrDelay = makeTimer("tmrDelay", 2000);
    tmrDelayDownloadProduct = makeTimer("tmrDelayDownloadProduct", 1000);
    tmrDelayDownloadPack = makeTimer("tmrDelayDownloadPack", 1000);
    tmrDelayDownloadDiscount = makeTimer("tmrDelayDownloadDiscount", 1000);
    tmrDelayDownloadLevel = makeTimer("tmrDelayDownloadLevel", 1000);
    tmrDelayDownloadCustomer = makeTimer("tmrDelayDownloadCustomer", 1000);
    // The first product page comes from tmrDelay, two seconds after showing, through the same
    // tmrFired path as the later pages.
    connect(tmrDelay, &QTimer::timeout, this, [this] { tmrFired(tmrDelay, MasterKind::Product); });
    for (MasterKind k : {MasterKind::Product, MasterKind::Pack, MasterKind::Discount, MasterKind::Level,
                         MasterKind::Customer}) {
        QTimer* t = timer(k);
        connect(t, &QTimer::timeout, this, [this, t, k] { tmrFired(t, k); });
        // clients_ and positions_ are indexed by the enum's value, so the five kinds must have
        // values 0 to 4.
        clients_[size_t(k)] = std::make_unique<ServerClient>(masterKind(k).endpoint);
        positions_[size_t(k)] = QStringLiteral("0");
    }
}

frmDownloadDatabase::~frmDownloadDatabase() = default;

QTimer* frmDownloadDatabase::timer(MasterKind kind) const {
    switch (kind) {
    case MasterKind::Product: return tmrDelayDownloadProduct;
    case MasterKind::Pack: return tmrDelayDownloadPack;
    case MasterKind::Discount: return tmrDelayDownloadDiscount;
    case MasterKind::Level: return tmrDelayDownloadLevel;
    // Customer, and any value not listed above, gets the customer timer.
    case MasterKind::Customer: break;
    }
    return tmrDelayDownloadCustomer;
}

void frmDownloadDatabase::tmrFired(QTimer* t, MasterKind kind) {
    t->stop();
    download(kind);
}

void frmDownloadDatabase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, so only a show by the program starts a new download.
    if (!e->spontaneous()) FormShow();
}

void frmDownloadDatabase::hideEvent(QHideEvent* e) {
    // Closed by itself, by the close box or by Escape: later page timers find the flag off.
    if (!e->spontaneous()) running_ = false;
    QDialog::hideEvent(e);
}

void frmDownloadDatabase::FormShow() {
    lblInfo->setText(QStringLiteral("loading..."));
    // Tables are emptied only when the server is reachable; otherwise the old data stays and the
    // first download call reports the connection failure and closes.
    if (serverReachable()) databaseReset();
    for (QString& p : positions_) p = QStringLiteral("0");
    running_ = true;
    tmrDelay->start();
}

void frmDownloadDatabase::databaseReset() {
    // table_customer is not among the tables emptied here.
    if (!databaseFileExists(kDataDb)) return;
    Database db(kDataDb);
    db.exec(QStringLiteral("DELETE FROM table_product"));
    db.exec(QStringLiteral("DELETE FROM table_pack"));
    db.exec(QStringLiteral("DELETE FROM table_discount"));
    db.exec(QStringLiteral("DELETE FROM table_level"));
}

void frmDownloadDatabase::download(MasterKind kind) {
    const MasterKindInfo& info = masterKind(kind);
    const size_t k = size_t(kind);
    const QString token = main_.state().edtLoginToken;
    // Without a login the dialog closes without a message.
    if (token.size() < 6) {
        close();
        return;
    }
    if (!serverReachable()) {
        informUser(QStringLiteral("Gagal melakukan koneksi ke server"), this);
        // The stored update_timestamp goes back to "0", the same value the change check writes
        // when a complete download is demanded.
        Settings().setText(key::updateTimestamp, QStringLiteral("0"));
        close();
        return;
    }
    // A tick arriving after the dialog was hidden stops here, unless one of the checks above
    // closed it first.
    if (!running_) return;
    ServerClient& client = *clients_[k];
    // A busy client shows "Wait..." and this kind is retried on its own timer a second later.
    if (client.isBusy()) {
        lblInfo->setText(QStringLiteral("Wait..."));
        timer(kind)->start();
        return;
    }
    lblInfo->setText(QString::fromLatin1(kTexts[k].before));
    // A transfer failure leaves here for the top-level handler; the dialog keeps its text.
    ServerReply reply = client.post({{QStringLiteral("token"), token}, {info.pagingField, positions_[k]}});

    try {
        const std::optional<QJsonArray> items = reply.array(info.arrayKey);
        if (reply.status() != QStringLiteral("OK") || !items) {
            close();
            return;
        }
        // Only product replies set the stored version, and each product page writes it again, so
        // the last page's value remains.
        if (kind == MasterKind::Product)
            Settings().setText(key::updateTimestamp, reply.text(QStringLiteral("update_timestamp")));
        if (items->isEmpty()) {
            if (kind == MasterKind::Customer) close();
            else download(MasterKind(int(kind) + 1));
            return;
        }
        masterSavePage(kind, *items, positions_[k]);
        lblInfo->setText(QString::fromLatin1(kTexts[k].after));
        timer(kind)->start();
    } catch (const std::exception&) {
        // An error while handling the reply ends the download without a message.
        close();
    }
}

} // namespace zema
