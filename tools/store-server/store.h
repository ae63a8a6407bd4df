#pragma once
// The store server's data: accounts, tokens, master data with a data version and change log,
// uploaded ledgers and injected faults, all in one SQLite file.
#include "storage/db.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace store {

// A write transaction that leaves the store in WAL, where readers never wait for the writer
// (the till's Transaction sets its own journal mode).
class WriteTx {
public:
    explicit WriteTx(zema::Database& db) : db_(db) { db_.exec(QStringLiteral("BEGIN IMMEDIATE")); }
    ~WriteTx() {
        if (done_) return;
        try {
            db_.exec(QStringLiteral("ROLLBACK"));
        } catch (const zema::DbError&) {
        }
    }
    void commit() {
        db_.exec(QStringLiteral("COMMIT"));
        done_ = true;
    }
    WriteTx(const WriteTx&) = delete;
    WriteTx& operator=(const WriteTx&) = delete;

private:
    zema::Database& db_;
    bool done_ = false;
};

struct Fault {
    QString kind; // "status", "http500", "malformed", "body", "delay"
    QString arg;
};

struct CheckResult {
    bool needDownload = false;
    QString version;
    QJsonArray products;
    QJsonArray customers;
};

struct UploadResult {
    bool accepted = false;
    bool refused = false; // the ledger's content was refused (answer "ERROR"), nothing stored
    int newSales = 0;
    QString message;
};

// Cash flows the server holds for one day, till and account.
struct Takings {
    QString day; // yyyy-mm-dd, the cash flow's own date
    QString till;
    QString account;
    QString worker; // the cash flows' worker name
    int cashflows = 0;
    double in = 0, out = 0;
};

class Store {
public:
    explicit Store(QString dbPath);
    const QString& path() const { return path_; }
    // A token unused for this long is answered as a revoked one.
    void setTokenIdleDays(int days) { tokenIdleSeconds_ = qint64(qMax(days, 1)) * 24 * 3600; }
    static constexpr int kDefaultTokenIdleDays = 30;
    // The hash under which a token is stored.
    static QString tokenKey(const QString& token);

    // Creates the tables when missing; true when the file holds no account yet.
    bool initialise();

    // Accounts and tokens.
    // A new account gets loginDetail with its own worker uxid ("WRK" + its 8-digit id) and realname
    // (the user name when empty); an existing one only a new password, its sessions revoked.
    void addAccount(const QString& username, const QString& password, const QJsonObject& loginDetail,
                    const QString& realname = QString());
    std::optional<QString> login(const QString& username, const QString& password);
    // The account's login record for a live token, with the session's `till_number` (01-99, the
    // lowest no other live session holds) when one is free.
    std::optional<QJsonObject> loginDetail(const QString& token);
    bool tokenValid(const QString& token);
    int revokeToken(const QString& token);
    int revokeUser(const QString& username);

    // Master data. `table` is a catalogue table name; records after `afterId`, at most `limit`.
    QJsonArray page(const QString& table, qint64 afterId, int limit);
    QString dataVersion();
    CheckResult changesSince(const QString& version);
    // Inserts or replaces a record by its uxid (the row keeps its paging id), logging the change
    // for products and customers. Returns the new data version.
    QString putRecord(const QString& table, const QJsonObject& record, bool logChange);
    std::optional<QJsonObject> productByCode(const QString& code);
    void setLogKeep(int entries);

    // Ledger uploads: all rows are stored, or none. A row whose uxid is held with the same content
    // is skipped; other content, a missing column, an empty uxid or a row whose sale is neither in
    // the upload nor stored from the same till refuses the whole upload.
    UploadResult importLedger(const QString& token, const QByteArray& fileBytes);
    // The same for a file the upload was written to. The file is read (untrusted, read-only) and
    // checked before the store is locked; a store too busy to take it answers kBusyMessage.
    UploadResult importLedgerFile(const QString& token, const QString& file);
    static constexpr const char* kBusyMessage = "Server sedang sibuk, coba lagi nanti";
    // Rows of the four ledger tables one upload may hold.
    void setRowCap(qint64 rows) { rowCap_ = qMax<qint64>(rows, 1); }
    static constexpr qint64 kDefaultRowCap = 500000;
    // Each stored sale with upload_id, upload_till_number and upload_account.
    QJsonArray uploadedSales();
    // Per day, till and account; `day` (yyyy-mm-dd) empty for every day.
    std::vector<Takings> takings(const QString& day);

    // Faults for tests, only while a server started with its test option allows them.
    void allowFaults(bool allowed);
    std::optional<Fault> takeFault(const QString& endpoint);
    void setFault(const QString& endpoint, const QString& kind, const QString& arg, int times);
    void clearFaults(const QString& endpoint);

private:
    QString path_;
    qint64 tokenIdleSeconds_ = qint64(kDefaultTokenIdleDays) * 24 * 3600;
    qint64 rowCap_ = kDefaultRowCap;
    static constexpr int kImportWaitSeconds = 20;
    std::timed_mutex importMutex_;
};

} // namespace store
