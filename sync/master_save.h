#pragma once
// The five kinds of master data, their paged download and the rules by which a downloaded record
// replaces the local one. Shared by the cashier's complete download and the service's pass.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>

namespace zema {

struct Table;
class Database;

enum class MasterKind { Product, Pack, Discount, Level, Customer };

struct MasterKindInfo {
    MasterKind kind;
    QString endpoint;    // "master/product_download/"
    QString pagingField; // "product_id": field sent and item key read
    QString arrayKey;    // "product_array"
    const Table* table;
    QString uxidColumn; // "product_uxid"
};

const MasterKindInfo& masterKind(MasterKind kind);

// One record into data.db by its kind's replacement rule; nothing when data.db is missing.
void productSave(const QJsonObject& item);
void packSave(const QJsonObject& item);
void discountSave(const QJsonObject& item);
void levelSave(const QJsonObject& item);
void customerSave(const QJsonObject& item);

// Saves records of one kind over one open connection with prepared statements.
class MasterWriter {
public:
    MasterWriter(Database& db, MasterKind kind);
    ~MasterWriter();
    MasterWriter(const MasterWriter&) = delete;
    MasterWriter& operator=(const MasterWriter&) = delete;
    void save(const QJsonObject& item);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Saves a page in one transaction, in array order, moving `position` to each saved item's paging
// key. Records saved before a failure stay saved; the failure is raised. An item that is not an
// object is a failure. Nothing happens (position still moves) when data.db is missing.
void masterSavePage(MasterKind kind, const QJsonArray& items, QString& position);

} // namespace zema
