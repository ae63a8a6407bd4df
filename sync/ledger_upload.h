#pragma once
// The ledger upload, shared by the takings dialog (by hand) and the service program
// (automatic). The cashier may post a sale into master.db at any moment, so the upload never
// sends the live file and never empties whole tables: it sends a consistent snapshot and, once
// the server has accepted it, deletes exactly the rows the snapshot held. A rejected, stopped or
// failed upload deletes nothing; a sale posted during the transfer stays for the next upload;
// a resend after a crash adds nothing on the server, which imports by uxid.
#include "server_client.h"

#include <QObject>
#include <QString>
#include <memory>

class QTemporaryDir;

namespace zema {

// A consistent copy of the ledger file (VACUUM INTO a file that does not exist yet), checked
// with PRAGMA integrity_check. Throws DbError when the copy fails or the check is not "ok".
void ledgerSnapshot(const QString& ledgerFile, const QString& snapshotFile);

struct LedgerDeletion {
    int salesDeleted = 0; // table_transaction rows removed
    int rowsLeft = 0;     // rows of the four tables still in the ledger (posted after the snapshot)
};
// Deletes from the ledger file the rows of table_transaction, table_cart, table_payment and
// table_cashflow whose uxid the snapshot holds, in commits of at most rowsPerCommit snapshot
// rows. Throws DbError; the slices committed before stay deleted (the server holds them).
LedgerDeletion ledgerDeleteHeld(const QString& ledgerFile, const QString& snapshotFile, int rowsPerCommit = 500);

// Removes the snapshot folders ("zema-upload-<pid>-...") in `folder` whose process has ended:
// what a program killed during an upload leaves behind.
void removeLeftSnapshotFolders(const QString& folder);

// Rows in the four ledger tables (0 when the file is missing).
int ledgerRowCount(const QString& ledgerFile);

class LedgerUpload : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Accepted,   // status "OK": the held rows were deleted (unless deleteError says otherwise)
        Rejected,   // another status: reply.text("message") is the server's reason
        Unreadable, // an answer that is no JSON object
        Stopped,    // stop() ended the transfer
        Failed,     // the transfer failed (no connection, time-out, TLS): errorText
    };
    Q_ENUM(Outcome)

    struct Result {
        Outcome outcome = Outcome::Failed;
        ServerReply reply;
        QString errorText;
        LedgerDeletion deletion;
        QString deleteError; // Accepted, but the rows could not be deleted: they go again next time
    };

    explicit LedgerUpload(QObject* parent = nullptr);
    ~LedgerUpload() override;

    bool isBusy() const;
    // Snapshot of the ledger file, then the transfer in the background to
    // "lite/db_upload/?token=" + token as the part "upload" (file name "master.db").
    // False when an upload is already running. Throws DbError when the snapshot cannot be made.
    bool start(const QString& token, const QString& ledgerFile);
    // Ends the running transfer; finished() follows with Outcome::Stopped.
    void stop();

signals:
    void progress(qint64 sent, qint64 total);
    void finished(const zema::LedgerUpload::Result& result);

private:
    void onFinished(const ServerReply& reply, const QString& errorText);

    FileUploader* uploader_;
    std::unique_ptr<QTemporaryDir> snapshotDir_;
    QString ledgerFile_;
    bool stopped_ = false;
};

} // namespace zema

Q_DECLARE_METATYPE(zema::LedgerUpload::Result)
