#pragma once
// The store server's data: accounts, tokens, master data with a data version and change log,
// uploaded ledgers and injected faults, all in one SQLite file.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace store {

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
    int newSales = 0;
    QString message;
};

class Store {
public:
    explicit Store(QString dbPath);
    const QString& path() const { return path_; }

    // Creates the tables when missing; true when the file holds no account yet.
    bool initialise();

    // Accounts and tokens.
    void addAccount(const QString& username, const QString& password, const QJsonObject& loginDetail);
    std::optional<QString> login(const QString& username, const QString& password);
    // The account's login record for a live token.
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

    // Ledger uploads.
    UploadResult importLedger(const QString& token, const QByteArray& fileBytes);
    QJsonArray uploadedSales();

    // Faults for tests.
    std::optional<Fault> takeFault(const QString& endpoint);
    void setFault(const QString& endpoint, const QString& kind, const QString& arg, int times);
    void clearFaults(const QString& endpoint);

private:
    QString path_;
};

} // namespace store
