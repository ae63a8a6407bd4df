#include "data_connection.h"

#include "common/logging.h"
#include "storage/dbfiles.h"

namespace zema {

Statement& DataConnection::prepare(const QString& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) it = statements_.emplace(sql, db_->prepare(sql)).first;
    it->second.reset();
    return it->second;
}

Database* DataConnection::get() {
    if (!db_->isOpen()) {
        if (!databaseFileExists(kDataDb)) return nullptr;
        db_->open(kDataDb, true);
        // A savepoint's copies of changed pages stay in memory, not in a temporary file.
        db_->exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        if (whole_) wholeScope_.emplace(*this);
    }
    return db_;
}

DataConnection::DataConnection(Database& borrowed, Whole whole) : db_(&borrowed), depth_(1) {
    if (whole == Whole::Yes) wholeScope_.emplace(*this);
}

DataConnection::~DataConnection() {
    // Statements still stepping would keep a rollback from releasing the file.
    for (auto& [sql, st] : statements_)
        st.reset();
    wholeScope_.reset();
}

void DataConnection::commit() {
    // Anything later is a transaction of its own.
    whole_ = false;
    if (!wholeScope_) return;
    try {
        wholeScope_->commit();
    } catch (...) {
        wholeScope_.reset();
        throw;
    }
    wholeScope_.reset();
}

void DataConnection::rollback() {
    // Statements still stepping would keep the rollback from releasing the file.
    for (auto& [sql, st] : statements_)
        st.reset();
    wholeScope_.reset();
    whole_ = false;
}

DataConnection::WriteScope::WriteScope(DataConnection& c) : c_(c), level_(c.depth_) {
    if (level_ == 0) c_.db_->beginWrite();
    else c_.db_->exec(QStringLiteral("SAVEPOINT part%1").arg(level_));
    ++c_.depth_;
}

void DataConnection::WriteScope::commit() {
    c_.db_->exec(level_ == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE part%1").arg(level_));
    done_ = true;
    --c_.depth_;
}

DataConnection::WriteScope::~WriteScope() {
    if (done_) return;
    try {
        if (level_ == 0) c_.db_->exec(QStringLiteral("ROLLBACK"));
        else c_.db_->exec(QStringLiteral("ROLLBACK TO part%1; RELEASE part%1").arg(level_));
    } catch (const std::exception& e) {
        // The engine has rolled back on its own or the connection is going; nothing more to undo.
        qCWarning(lcDatabase) << "rollback failed:" << e.what();
    }
    --c_.depth_;
}

const std::vector<DataConnection::PackItem>& DataConnection::packItems(const QString& packageProductUxid) {
    auto it = packItems_.find(packageProductUxid);
    if (it != packItems_.end()) return it->second;
    std::vector<PackItem> items;
    Statement& st = prepare(QStringLiteral(
        "SELECT pack_item_product_uxid, pack_item_product_type, pack_item_product_name, "
        "pack_item_product_unit, pack_item_product_amount FROM table_pack WHERE pack_product_uxid = :package "
        "ORDER BY pack_id ASC"));
    st.bindText(st.parameterIndex(QStringLiteral(":package")), packageProductUxid);
    while (st.step())
        items.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3), st.columnDouble(4)});
    st.reset();
    return packItems_.emplace(packageProductUxid, std::move(items)).first->second;
}

} // namespace zema
