/*
 * Drives the windowless service program: a one-second start-up timer reads the settings, checks
 * for a newer software version, runs the first login record refresh and then starts the repeating
 * refresh timer. The server work lives in the ServiceSync object. The frame exposes that object's
 * four delay timers under its own names and forwards its command and info signals to the cashier
 * program over the message channel. Messages arriving on the channel are dispatched to the change
 * check, the settings read, the upload or the exit. Each way of ending calls the sync object's
 * exitApp.
 */
#include "frm_main.h"

#include "ipc/channel.h"
#include "ipc/messages.h"
#include "ipc/receive.h"

#include "common/logging.h"
#include "common/named_timer.h"
#include "common/reported.h"
#include "storage/dbfiles.h"
#include "storage/ledger.h"
#include "storage/settings.h"
#include "sync/net.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QRandomGenerator>
#include <QTimer>

namespace zema {

namespace {
// A function-local static, so it starts empty and is shared by every frame; while it is empty,
// checkSoftwareUpdate falls back to the desktop.
std::function<void(const QUrl&)>& urlOpener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}
} // namespace

frmMain::frmMain(ipc::MessageChannel& channel, QObject* parent)
    : QObject(parent), channel_(channel), sync_(new ServiceSync(this)) {
    setObjectName(QStringLiteral("frmMain"));
    tmrDelayInit = namedTimer(this, "tmrDelayInit", 1000, true, &frmMain::tmrDelayInitTimer);
    tmrGetLoginDetail = namedTimer(this, "tmrGetLoginDetail", 60000, false, &frmMain::tmrGetLoginDetailTimer);
    // Plain pointer copies: these names and the sync object's fields point at the same timers, so
    // starting one under either name starts the same object.
    tmrDelayCheckDataUpdate = sync_->tmrDelayCheckDataUpdate;
    tmrDelayUploadDatabase = sync_->tmrDelayUploadDatabase;
    tmrDelayDownloadDatabase = sync_->tmrDelayDownloadDatabase;
    tmrDelayMSGblank = sync_->tmrDelayMSGblank;
    // Running from creation.
    tmrDelayInit->start();
    // Channel messages go to zylAppReceive, and the sync object's command and info signals go out
    // over the channel as text or progress blocks.
    connect(&channel_, &ipc::MessageChannel::received, this, reported(this, &frmMain::zylAppReceive));
    connect(sync_, &ServiceSync::command, this, reported(this, &frmMain::sendCommand));
    connect(sync_, &ServiceSync::info, this, reported(this, &frmMain::sendInfo));
}

frmMain::~frmMain() = default;

void frmMain::FormShow() {
    createMissingDatabaseFiles();
    // A sale committed just before a crash is uploaded without waiting for the next one.
    markLedgerPendingAtStart();
    // Restarts the one-shot timer the constructor already started, so the start-up steps run a
    // full second after the database files and the ledger mark are prepared.
    tmrDelayInit->start();
}

// ---- settings ----

void frmMain::settingsRead() { sync_->settingsRead(); }

void frmMain::SettingsWrite() { state().settingsWrite(); }

void frmMain::settingsOnUpload(const QString& value) { ServiceState::settingsOnUpload(value); }

void frmMain::settingsOnChange(const QString& value) { ServiceState::settingsOnChange(value); }

void frmMain::checkSoftwareUpdate() {
    // The stored version defaults to this program's own, so a missing setting counts as equal and
    // opens nothing; only a strictly higher stored number goes on.
    if (Settings().integer(key::softwareVersion, kServiceSoftwareVersion) <= kServiceSoftwareVersion) return;
    const QUrl page(serverBaseUrl() + QStringLiteral("info/update/"));
    if (urlOpener()) {
        urlOpener()(page);
    } else if (!QDesktopServices::openUrl(page)) {
        qCWarning(lcSync) << "the update page could not be opened";
    }
}

void frmMain::setUrlOpenerForTesting(std::function<void(const QUrl&)> opener) { urlOpener() = std::move(opener); }

void frmMain::setRefreshIntervalForTesting(int ms) { tmrGetLoginDetail->setInterval(ms); }

// ---- work ----

void frmMain::getLoginDetail() { sync_->getLoginDetail(); }

void frmMain::checkDataUpdate() { sync_->checkDataUpdate(); }

void frmMain::uploadDatabase() { sync_->uploadDatabase(); }

// ---- messages ----

void frmMain::sendInfo(const QString& name, const QString& text) {
    channel_.sendBlock(ipc::kTypeProgress, ipc::progressRecord(name, text));
}

void frmMain::sendCommand(const QString& word) { channel_.sendText(word); }

// Only the buffer and its type are used; the four callbacks are the actions a message can trigger
// here, and each calls back into this frame.
void frmMain::zylAppReceive(qint64, const QByteArray& buffer, int bufferType) {
    ipc::serviceReceive(buffer, bufferType,
                        ipc::ServiceReceiver{.checkDataUpdate = [this] { checkDataUpdate(); },
                                             .settingsRead = [this] { settingsRead(); },
                                             .uploadDatabase = [this] { uploadDatabase(); },
                                             .exitApp = [this] { exitApp(); }});
}

// ---- ending ----

void frmMain::exitApp() {
    sync_->exitApp();
    QCoreApplication::quit();
}

bool frmMain::FormCloseQuery() {
    sync_->exitApp();
    return true;
}

void frmMain::FormClose() { sync_->exitApp(); }

// ---- timers ----

void frmMain::tmrDelayInitTimer() {
    tmrDelayInit->stop();
    settingsRead();
    checkSoftwareUpdate();
    try {
        getLoginDetail();
    } catch (const std::exception& e) {
        // The schedule must start all the same, or this run would never refresh again.
        qCWarning(lcSync) << "first login record refresh failed:" << e.what();
    }
    // Tills switched on together would ask the server in the same second every minute of the
    // day: the first period runs a random bit longer (up to a twelfth), the later ones as named.
    refreshIntervalMs_ = tmrGetLoginDetail->interval();
    // With the default 60000 ms, bounded(5001) gives 0 to 5000, so the first refresh comes 60 to
    // 65 s after start-up; QTimer::start(int) stores that longer value as the interval, hence the
    // saved copy.
    tmrGetLoginDetail->start(refreshIntervalMs_ + QRandomGenerator::global()->bounded(refreshIntervalMs_ / 12 + 1));
    settingsOnUpload(QStringLiteral("0"));
}

void frmMain::tmrGetLoginDetailTimer() {
    // Restores the plain interval after the first, longer period; refreshIntervalMs_ is 0 until
    // the start-up steps ran, and then the check does nothing.
    if (refreshIntervalMs_ > 0 && tmrGetLoginDetail->interval() != refreshIntervalMs_)
        tmrGetLoginDetail->setInterval(refreshIntervalMs_);
    getLoginDetail();
}

} // namespace zema
