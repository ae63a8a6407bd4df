#pragma once
// data.db for the length of one operation of the open sale: the unit of work that every read and
// write of a sale, its lines and its recompute goes through.
#include "storage/db.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace zema {

// Opened on first use, only when the file exists, and closed when the operation ends. Nested
// steps of one operation share it.
class DataConnection {
public:
    // Whole::Yes: every read and write of the connection's life is one transaction, begun as the
    // database opens (a savepoint of a borrowed one) and kept until commit(); closing or
    // rollback() without it undoes them all.
    enum class Whole { No, Yes };
    explicit DataConnection(Whole whole = Whole::No) : whole_(whole == Whole::Yes) {}
    // Works on a caller's open connection inside the caller's transaction: every write scope is
    // a savepoint, and the caller commits.
    explicit DataConnection(Database& borrowed, Whole whole = Whole::No);
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;
    ~DataConnection();

    Database* get();
    // The open database; only after get() returned it.
    Database& db() { return *db_; }
    // Prepared once per operation and kept; handed out reset, with no values bound.
    Statement& prepare(const QString& sql);

    // Writes that belong together. The outermost scope is a write transaction; a scope inside
    // another is a savepoint, so its failure undoes only its own part.
    class WriteScope {
    public:
        explicit WriteScope(DataConnection& c); // after get() returned the database
        ~WriteScope();
        void commit();
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        DataConnection& c_;
        int level_;
        bool done_ = false;
    };

    // The whole transaction: commit() stores it (on failure it is rolled back and the error
    // thrown), rollback() undoes it. Nothing to do when the database was never opened.
    void commit();
    void rollback();

    // Contents of a package product, read once per operation: master data does not change
    // while a sale is recomputed.
    struct PackItem {
        QString productUxid, productType, productName, productUnit;
        double amount = 0;
    };
    const std::vector<PackItem>& packItems(const QString& packageProductUxid);

private:
    Database own_; // closed after the statements below are finalized
    Database* db_ = &own_;
    std::map<QString, Statement> statements_;
    std::map<QString, std::vector<PackItem>> packItems_;
    int depth_ = 0;
    bool whole_ = false;
    std::optional<WriteScope> wholeScope_;
};

} // namespace zema
