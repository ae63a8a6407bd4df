#include "ledger_upload.h"

#include "common/db.h"
#include "common/helpers.h"
#include "common/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace zema {

namespace {
struct LedgerTable {
    const char* table;
    const char* uxid;
};
constexpr LedgerTable kLedgerTables[] = {{"table_transaction", "transaction_uxid"},
                                         {"table_cart", "cart_uxid"},
                                         {"table_payment", "payment_uxid"},
                                         {"table_cashflow", "cashflow_uxid"}};

int countAll(Database& db, const QString& schema) {
    int n = 0;
    for (const LedgerTable& t : kLedgerTables) {
        Statement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(schema, QLatin1String(t.table)));
        if (st.step()) n += int(st.columnInt(0));
    }
    return n;
}
} // namespace

void ledgerSnapshot(const QString& ledgerFile, const QString& snapshotFile) {
    // Opening a missing file would create an empty ledger and send that.
    if (!QFileInfo::exists(ledgerFile)) throw DbError("no ledger file " + ledgerFile.toStdString());
    {
        Database db(ledgerFile);
        // One read transaction: the copy holds every sale whole or not at all.
        Statement vacuum = db.prepare(QStringLiteral("VACUUM INTO ?"));
        vacuum.bindText(1, snapshotFile);
        vacuum.step();
    }
    Database snap(snapshotFile);
    Statement check = snap.prepare(QStringLiteral("PRAGMA integrity_check"));
    const QString verdict = check.step() ? check.columnText(0) : QString();
    if (verdict != QStringLiteral("ok"))
        throw DbError("ledger snapshot failed its integrity check: " + verdict.toStdString());
}

LedgerDeletion ledgerDeleteHeld(const QString& ledgerFile, const QString& snapshotFile) {
    Database db(ledgerFile);
    Statement attach = db.prepare(QStringLiteral("ATTACH DATABASE ? AS snap"));
    attach.bindText(1, snapshotFile);
    attach.step();
    attach.finalize();
    LedgerDeletion d;
    {
        Transaction tx(db);
        for (const LedgerTable& t : kLedgerTables) {
            db.exec(QStringLiteral("DELETE FROM main.%1 WHERE %2 IN (SELECT %2 FROM snap.%1)")
                        .arg(QLatin1String(t.table), QLatin1String(t.uxid)));
            if (&t == &kLedgerTables[0]) d.salesDeleted = db.changes();
        }
        d.rowsLeft = countAll(db, QStringLiteral("main"));
        tx.commit();
    }
    db.exec(QStringLiteral("DETACH DATABASE snap"));
    return d;
}

int ledgerRowCount(const QString& ledgerFile) {
    if (!databaseFileExists(ledgerFile)) return 0;
    Database db(ledgerFile);
    return countAll(db, QStringLiteral("main"));
}

LedgerUpload::LedgerUpload(QObject* parent) : QObject(parent), uploader_(new FileUploader(this)) {
    connect(uploader_, &FileUploader::progress, this, &LedgerUpload::progress);
    connect(uploader_, &FileUploader::finished, this, &LedgerUpload::onFinished);
}

LedgerUpload::~LedgerUpload() = default;

bool LedgerUpload::isBusy() const { return uploader_->isBusy(); }

bool LedgerUpload::start(const QString& token, const QString& ledgerFile) {
    if (isBusy()) return false;
    auto dir = std::make_unique<QTemporaryDir>(QDir(tempFolder()).filePath(QStringLiteral("zema-upload-XXXXXX")));
    if (!dir->isValid()) throw DbError("cannot make a folder for the ledger snapshot: " + dir->errorString().toStdString());
    const QString snapshot = dir->filePath(QStringLiteral("master.db"));
    ledgerSnapshot(ledgerFile, snapshot);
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
    snapshotDir_.reset();
    stopped_ = false;
    emit finished(r);
}

} // namespace zema
