/*
 * Maps each MasterKind to its endpoint, paging field, array key, table and uxid column, and writes
 * downloaded records into data.db. MasterWriter prepares one kind's statements once per connection
 * and applies that kind's replacement rule to each record. saveOne wraps a single record in its
 * own connection and transaction, while masterSavePage writes a whole page in one transaction.
 */
#include "master_save.h"

#include "common/json_read.h"
#include "common/logging.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"

#include <QStringList>
#include <stdexcept>

namespace zema {

const MasterKindInfo& masterKind(MasterKind kind) {
    static const MasterKindInfo infos[] = {
        {MasterKind::Product, QStringLiteral("master/product_download/"), QStringLiteral("product_id"),
         QStringLiteral("product_array"), &tables::product(), QStringLiteral("product_uxid")},
        {MasterKind::Pack, QStringLiteral("master/pack_download/"), QStringLiteral("pack_id"),
         QStringLiteral("pack_array"), &tables::pack(), QStringLiteral("pack_uxid")},
        {MasterKind::Discount, QStringLiteral("master/discount_download/"), QStringLiteral("discount_id"),
         QStringLiteral("discount_array"), &tables::discount(), QStringLiteral("discount_uxid")},
        {MasterKind::Level, QStringLiteral("master/level_download/"), QStringLiteral("level_id"),
         QStringLiteral("level_array"), &tables::level(), QStringLiteral("level_uxid")},
        {MasterKind::Customer, QStringLiteral("master/customer_download/"), QStringLiteral("customer_id"),
         QStringLiteral("customer_array"), &tables::customer(), QStringLiteral("customer_uxid")},
    };
    // Indexed by int(kind), so the entries must stay in MasterKind order.
    return infos[int(kind)];
}

namespace {

bool exists(Statement& lookup, const QString& value) {
    // Resetting before binding clears any earlier run, and resetting after the step frees the
    // statement for reuse; only whether a row came back matters.
    lookup.reset();
    lookup.bindText(1, value);
    const bool found = lookup.step();
    lookup.reset();
    return found;
}

} // namespace

struct MasterWriter::Impl {
    const MasterKindInfo& info;
    Statement lookupUxid, lookupCode, update, deleteUxid, deleteCode, insert;
    Impl(Database& db, MasterKind kind) : info(masterKind(kind)) {
        const Table& t = *info.table;
        lookupUxid = db.prepare(t.newestRowSql(info.uxidColumn));
        insert = db.prepare(t.insertSql());
        // Only products are matched by code and updated in place. The other kinds are replaced by
        // uxid, and the statements a kind does not use stay unprepared.
        if (kind == MasterKind::Product) {
            lookupCode = db.prepare(t.newestRowSql(ColumnName("product_code").toString()));
            update = db.prepare(t.updateAllSql(info.uxidColumn));
            deleteCode = db.prepare(QStringLiteral("DELETE FROM table_product WHERE product_code = ?"));
        } else {
            deleteUxid = db.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.name, info.uxidColumn));
        }
    }
};

MasterWriter::MasterWriter(Database& db, MasterKind kind) : d(std::make_unique<Impl>(db, kind)) {
    // A file made from an older template gets the lists' search indexes with its next master data.
    if (!d->info.table->searched.empty() && ensureSearchIndexes(db))
        qCInfo(lcSync) << "search indexes added to" << kDataDb;
}
MasterWriter::~MasterWriter() = default;

void MasterWriter::save(const QJsonObject& item) {
    const Table& t = *d->info.table;
    const RowValues values = RowValues::fromJson(t, item);
    const QString uxid = values.get(d->info.uxidColumn).toString();
    if (d->info.kind == MasterKind::Product) {
        if (exists(d->lookupUxid, uxid)) {
            // Updated in place: the row keeps its key.
            values.bindAll(d->update);
            // The update binds every column first, then the uxid for its WHERE clause as parameter
            // columnCount()+1; with 20 columns, the uxid is parameter 21.
            d->update.bindText(t.columnCount() + 1, uxid);
            d->update.execute();
            return;
        }
        const QString code = values.get("product_code").toString();
        // For example, if a row with uxid A and code X exists, an item with uxid B and code X
        // deletes the A row and then inserts B.
        if (exists(d->lookupCode, code)) {
            // The code was taken over by a new identifier: no duplicate codes.
            d->deleteCode.bindText(1, code);
            d->deleteCode.execute();
        }
    } else if (exists(d->lookupUxid, uxid)) {
        d->deleteUxid.bindText(1, uxid);
        d->deleteUxid.execute();
    }
    values.bindAll(d->insert);
    d->insert.execute();
}

namespace {
void saveOne(MasterKind kind, const QJsonObject& item) {
    // Without data.db the record is dropped and no error is raised.
    if (!databaseFileExists(kDataDb)) return;
    Database db(kDataDb);
    Transaction tx(db); // a search index added here is whole or absent
    MasterWriter(db, kind).save(item);
    tx.commit();
}
} // namespace

void productSave(const QJsonObject& item) { saveOne(MasterKind::Product, item); }
void packSave(const QJsonObject& item) { saveOne(MasterKind::Pack, item); }
void discountSave(const QJsonObject& item) { saveOne(MasterKind::Discount, item); }
void levelSave(const QJsonObject& item) { saveOne(MasterKind::Level, item); }
void customerSave(const QJsonObject& item) { saveOne(MasterKind::Customer, item); }

void masterSavePage(MasterKind kind, const QJsonArray& items, QString& position) {
    const MasterKindInfo& info = masterKind(kind);
    // Nothing is written, but position still ends at the last item's paging field, so paging goes
    // on.
    if (!databaseFileExists(kDataDb)) {
        for (const QJsonValue& v : items)
            position = jsonText(v.toObject().value(info.pagingField));
        return;
    }
    Database db(kDataDb);
    Transaction tx(db);
    MasterWriter writer(db, kind);
    try {
        for (const QJsonValue& v : items) {
            // An item that is no object fails before position moves.
            if (!v.isObject()) throw std::runtime_error("Invalid record in " + info.arrayKey.toStdString());
            const QJsonObject item = v.toObject();
            // Position takes the item's key before the save, so when save throws, it holds the key
            // of the failing item.
            position = jsonText(item.value(info.pagingField));
            writer.save(item);
        }
    } catch (...) {
        // Keep what was saved before the failure, as saving record by record would.
        try {
            // A failing commit is swallowed so that the original error is the one rethrown.
            tx.commit();
        } catch (...) {
        }
        throw;
    }
    tx.commit();
}

} // namespace zema
