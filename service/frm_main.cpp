#include "frm_main.h"

#include "ipc/channel.h"
#include "ipc/messages.h"
#include "ipc/receive.h"

#include "common/dbfiles.h"
#include "common/logging.h"
#include "common/net.h"
#include "common/settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>

namespace zema {

namespace {
std::function<void(const QUrl&)>& urlOpener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}
} // namespace

frmMain::frmMain(ipc::MessageChannel& channel, QObject* parent) : QObject(parent), channel_(channel) {
    setObjectName(QStringLiteral("frmMain"));
    tmrDelayInit = makeTimer("tmrDelayInit", 1000, true, &frmMain::tmrDelayInitTimer);
    tmrGetLoginDetail = makeTimer("tmrGetLoginDetail", 60000, false, &frmMain::tmrGetLoginDetailTimer);
    tmrDelayCheckDataUpdate = makeTimer("tmrDelayCheckDataUpdate", 1000, true, &frmMain::tmrDelayCheckDataUpdateTimer);
    tmrDelayUploadDatabase = makeTimer("tmrDelayUploadDatabase", 1000, true, &frmMain::tmrDelayUploadDatabaseTimer);
    tmrDelayDownloadDatabase =
        makeTimer("tmrDelayDownloadDatabase", 1000, true, &frmMain::tmrDelayDownloadDatabaseTimer);
    tmrDelayMSGblank = makeTimer("tmrDelayMSGblank", 2000, true, &frmMain::tmrDelayMSGblankTimer);
    // Running from creation.
    tmrDelayInit->start();
    connect(&channel_, &ipc::MessageChannel::received, this, &frmMain::zylAppReceive);
    connect(&refresh_, &LoginRefresh::refreshed, this, [this](bool uploadDue) {
        (uploadDue ? tmrDelayUploadDatabase : tmrDelayCheckDataUpdate)->start();
    });
    connect(&refresh_, &LoginRefresh::revoked, this, [this] { sendCommand(ipc::command::login); });
}

frmMain::~frmMain() = default;

QTimer* frmMain::makeTimer(const char* name, int intervalMs, bool singleShot, void (frmMain::*handler)()) {
    auto* t = new QTimer(this);
    t->setObjectName(QLatin1String(name));
    t->setInterval(intervalMs);
    t->setSingleShot(singleShot);
    connect(t, &QTimer::timeout, this, handler);
    return t;
}

void frmMain::FormShow() {
    createMissingDatabaseFiles();
    tmrDelayInit->start();
}

// ---- settings ----

void frmMain::settingsRead() { state_.settingsRead(); }

void frmMain::SettingsWrite() { state_.settingsWrite(); }

void frmMain::settingsOnUpload(const QString& value) { ServiceState::settingsOnUpload(value); }

void frmMain::settingsOnChange(const QString& value) { ServiceState::settingsOnChange(value); }

void frmMain::checkSoftwareUpdate() {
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

void frmMain::getLoginDetail() { refresh_.refresh(state_); }

void frmMain::checkDataUpdate() {
    // Seam: the change check arrives with its own class.
}

void frmMain::uploadDatabase() {
    // Seam: the ledger upload arrives with its own class.
}

void frmMain::downloadPassStep() {
    // Seam: the download pass arrives with the change check.
}

// ---- messages ----

void frmMain::sendInfo(const QString& name, const QString& text) {
    channel_.sendBlock(ipc::kTypeProgress, ipc::progressRecord(name, text));
}

void frmMain::sendCommand(const QString& word) { channel_.sendText(word); }

void frmMain::zylAppReceive(qint64, const QByteArray& buffer, int bufferType) {
    ipc::serviceReceive(buffer, bufferType,
                        ipc::ServiceReceiver{.checkDataUpdate = [this] { checkDataUpdate(); },
                                             .settingsRead = [this] { settingsRead(); },
                                             .uploadDatabase = [this] { uploadDatabase(); },
                                             .exitApp = [this] { exitApp(); }});
}

// ---- ending ----

void frmMain::exitApp() {
    state_.passAllowed = false;
    QCoreApplication::quit();
}

bool frmMain::FormCloseQuery() {
    state_.passAllowed = false;
    return true;
}

void frmMain::FormClose() { state_.passAllowed = false; }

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
    tmrGetLoginDetail->start();
    settingsOnUpload(QStringLiteral("0"));
}

void frmMain::tmrGetLoginDetailTimer() { getLoginDetail(); }

void frmMain::tmrDelayCheckDataUpdateTimer() {
    tmrDelayCheckDataUpdate->stop();
    settingsRead();
    checkDataUpdate();
}

void frmMain::tmrDelayUploadDatabaseTimer() {
    tmrDelayUploadDatabase->stop();
    uploadDatabase();
}

void frmMain::tmrDelayDownloadDatabaseTimer() {
    tmrDelayDownloadDatabase->stop();
    downloadPassStep();
}

void frmMain::tmrDelayMSGblankTimer() {
    tmrDelayMSGblank->stop();
    sendInfo(ipc::kProgressName, QStringLiteral(" "));
}

} // namespace zema
