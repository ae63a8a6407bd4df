#include "service_sync.h"

#include "common/logging.h"
#include "common/named_timer.h"
#include "common/reported.h"
#include "storage/db.h"
#include "storage/dbfiles.h"

#include <QTimer>

namespace zema {

ServiceSync::ServiceSync(QObject* parent) : ServiceSync(ownState_, parent) {}

ServiceSync::ServiceSync(ServiceState& state, QObject* parent)
    : QObject(parent), state_(state), refresh_(kServiceDetailTimeoutMs), pass_(state_), check_(state_, pass_) {
    setObjectName(QStringLiteral("serviceSync"));
    // Children, so the timers are found by name under this object.
    refresh_.setParent(this);
    pass_.setParent(this);
    check_.setParent(this);
    upload_.setParent(this);
    auto makeTimer = [this](const char* name, int ms) { return namedTimer(this, name, ms); };
    tmrDelayCheckDataUpdate = makeTimer("tmrDelayCheckDataUpdate", 1000);
    tmrDelayUploadDatabase = makeTimer("tmrDelayUploadDatabase", 1000);
    tmrDelayMSGblank = makeTimer("tmrDelayMSGblank", 2000);
    tmrDelayDownloadDatabase = pass_.tmrDelayDownloadDatabase;

    connect(tmrDelayCheckDataUpdate, &QTimer::timeout, this, reported([this] {
                tmrDelayCheckDataUpdate->stop();
                settingsRead();
                checkDataUpdate();
            }));
    connect(tmrDelayUploadDatabase, &QTimer::timeout, this, reported([this] {
                tmrDelayUploadDatabase->stop();
                uploadDatabase();
            }));
    connect(tmrDelayMSGblank, &QTimer::timeout, this, [this] {
        tmrDelayMSGblank->stop();
        emit info(QStringLiteral("MSG"), QStringLiteral(" "));
    });

    connect(&refresh_, &LoginRefresh::revoked, this, [this] { emit command(QStringLiteral("LOGIN")); });
    connect(&refresh_, &LoginRefresh::refreshed, this, [this](bool uploadDue) {
        // An upload in its place: the change check follows the upload once it is accepted.
        checkAfterUpload_ = uploadDue;
        (uploadDue ? tmrDelayUploadDatabase : tmrDelayCheckDataUpdate)->start();
    });
    connect(&check_, &ChangeCheck::downloadNeeded, this, [this] { emit command(QStringLiteral("DOWNLOAD")); });
    connect(&pass_, &DownloadPass::info, this, [this](const QString& text) { emit info(QStringLiteral("MSG"), text); });
    connect(&pass_, &DownloadPass::passEnded, tmrDelayMSGblank, qOverload<>(&QTimer::start));
    connect(&upload_, &LedgerUpload::finished, this, reported(this, &ServiceSync::uploadFinished));
}

// The member objects leave their parent as they are destroyed, before QObject's own clean-up.
ServiceSync::~ServiceSync() = default;

LoginRefresh::Outcome ServiceSync::getLoginDetail() { return refresh_.refresh(state_); }

ChangeCheck::Outcome ServiceSync::checkDataUpdate() {
    checkAfterUpload_ = false;
    return check_.checkDataUpdate();
}

bool ServiceSync::uploadDatabase() {
    state_.settingsRead();
    if (state_.edtOnChange != QStringLiteral("1")) return false;
    if (!serverReachable()) return false;
    if (!databaseFileExists(kMasterDb) || upload_.isBusy()) return false;
    ServiceState::settingsOnUpload(QStringLiteral("1"));
    try {
        upload_.start(state_.edtLoginToken, kMasterDb);
    } catch (...) {
        ServiceState::settingsOnUpload(QStringLiteral("0"));
        throw;
    }
    return true;
}

namespace {
bool ledgerHeldAfterUpload() {
    try {
        return ledgerRowCount(kMasterDb) > 0;
    } catch (const std::exception& e) {
        // Pending once more costs one upload that adds nothing on the server.
        qCWarning(lcSync, "ledger not readable after an upload: %s", e.what());
        return true;
    }
}
} // namespace

void ServiceSync::uploadFinished(const LedgerUpload::Result& result) {
    ServiceState::settingsOnUpload(QStringLiteral("0"));
    if (result.outcome == LedgerUpload::Outcome::Accepted) {
        // Sales posted during the transfer (or rows that could not be deleted) keep the ledger
        // pending, so they go with the next upload.
        const bool left = !result.deleteError.isEmpty() || result.deletion.rowsLeft > 0;
        ServiceState::settingsOnChange(left ? QStringLiteral("1") : QStringLiteral("0"));
        // The cashier program marks the ledger pending after its commit: a sale paid after the
        // deletion counted may have been marked just before the "0" above. A look after that
        // write sees every such sale.
        if (!left && ledgerHeldAfterUpload()) ServiceState::settingsOnChange(QStringLiteral("1"));
        state_.settingsRead();
        emit info(QStringLiteral("MSG"), QStringLiteral("Posting..."));
        tmrDelayMSGblank->start();
        // A till that sells all day has a sale pending at every refresh, and its refreshes would
        // never check for changes: prices would reach it only when selling stops. The check a
        // refresh gave up for its upload runs once that upload (or a later one) is accepted;
        // once per refresh, so a pass that is paging is not restarted after every sale.
        if (checkAfterUpload_) {
            checkAfterUpload_ = false;
            tmrDelayCheckDataUpdate->start();
        }
    } else if (result.outcome != LedgerUpload::Outcome::Rejected &&
               result.outcome != LedgerUpload::Outcome::Unreadable) {
        state_.settingsRead();
    }
    emit uploadEnded(result);
}

void ServiceSync::exitApp() {
    state_.passAllowed = false;
    pass_.tmrDelayDownloadDatabase->stop();
}

} // namespace zema
