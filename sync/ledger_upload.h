#pragma once
// The ledger upload, shared by the takings dialog (by hand) and the service program
// (automatic). The cashier may post a sale into master.db at any moment, so the upload never
// sends the live file and never empties whole tables: it sends a consistent snapshot and, once
// the server has accepted it, deletes exactly the rows the snapshot held. A rejected, stopped or
// failed upload deletes nothing; a sale posted during the transfer stays for the next upload;
// a resend after a crash adds nothing on the server, which imports by uxid.
#include "server_client.h"

#include "storage/ledger_snapshot.h"

#include <QObject>
#include <QString>
#include <memory>

class QTemporaryDir;

namespace zema {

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
