/*
 * Uploads a snapshot copy of the ledger database rather than the live file. start clears snapshot
 * folders left by earlier processes, copies the ledger into a new temporary folder and hands that
 * copy to the FileUploader. onFinished sorts the result into an outcome. On acceptance it passes
 * the live file and the snapshot to ledgerDeleteHeld, then drops the folder and emits finished.
 * stopped_ marks an upload ended by stop.
 */
#include "ledger_upload.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "common/reported.h"
#include "storage/db.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

namespace zema {

LedgerUpload::LedgerUpload(QObject* parent) : QObject(parent), uploader_(new FileUploader(this)) {
    connect(uploader_, &FileUploader::progress, this, &LedgerUpload::progress);
    connect(uploader_, &FileUploader::finished, this, reported(this, &LedgerUpload::onFinished));
}

LedgerUpload::~LedgerUpload() = default;

bool LedgerUpload::isBusy() const { return uploader_->isBusy(); }

bool LedgerUpload::start(const QString& token, const QString& ledgerFile) {
    // A running upload gives false rather than an exception, so callers can tell busy from failed.
    if (isBusy()) return false;
    removeLeftSnapshotFolders(tempFolder());
    // The folder names its process, so the next upload can clear it after a kill.
    auto dir = std::make_unique<QTemporaryDir>(
        QDir(tempFolder()).filePath(QStringLiteral("zema-upload-%1-XXXXXX").arg(::getpid())));
    if (!dir->isValid())
        throw DbError("cannot make a folder for the ledger snapshot: " + dir->errorString().toStdString());
    const QString snapshot = dir->filePath(QStringLiteral("master.db"));
    ledgerSnapshot(ledgerFile, snapshot);
    // The members are set only after the uploader took the file; on any throw above, the
    // QTemporaryDir destructor removes the new folder.
    if (!uploader_->start(token, snapshot)) throw DbError("cannot read the ledger snapshot");
    snapshotDir_ = std::move(dir);
    ledgerFile_ = QFileInfo(ledgerFile).absoluteFilePath();
    stopped_ = false;
    return true;
}

void LedgerUpload::stop() {
    if (!isBusy()) return;
    stopped_ = true;
    uploader_->stop();
}

void LedgerUpload::onFinished(const ServerReply& reply, const QString& errorText) {
    Result r;
    r.reply = reply;
    r.errorText = errorText;
    // Stopped is tested first, so an upload ended by stop is reported as Stopped even when an
    // error text or a reply also arrived.
    if (stopped_) r.outcome = Outcome::Stopped;
    else if (!errorText.isEmpty()) r.outcome = Outcome::Failed;
    else if (!reply.readable()) r.outcome = Outcome::Unreadable;
    else if (reply.status() != QStringLiteral("OK")) r.outcome = Outcome::Rejected;
    else r.outcome = Outcome::Accepted;

    if (r.outcome == Outcome::Accepted) {
        try {
            r.deletion = ledgerDeleteHeld(ledgerFile_, snapshotDir_->filePath(QStringLiteral("master.db")));
        } catch (const std::exception& e) {
            // The server has the sales; the rows stay and go again, which adds nothing there.
            r.deleteError = QString::fromUtf8(e.what());
            qCWarning(lcSync, "accepted ledger rows not deleted: %s", e.what());
        }
    } else if (r.outcome == Outcome::Failed) {
        qCWarning(lcSync, "ledger upload failed: %s", qPrintable(errorText));
    }
    // The snapshot folder is removed before the signal, so a slot that calls start again finds no
    // old snapshot held.
    snapshotDir_.reset();
    stopped_ = false;
    emit finished(r);
}

} // namespace zema
