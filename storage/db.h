#pragma once
// Thin RAII layer over the SQLite C library: open, prepare, bind, step, read, finalize, close.
#include <QString>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zema {

// Every engine failure surfaces with the text "SQLite3 error: " + the engine's message. A fault
// of the machine (a file locked by another program, read-only, a full disk, a file that cannot be
// opened or read) puts a line before it that names the file and the fault, for the cashier:
// "File master.db sedang dikunci program lain\nSQLite3 error: database is locked".
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& engineMessage);
    // code: the engine's primary result code; faultLine: empty unless a fault of the machine.
    DbError(const std::string& engineMessage, int code, const QString& faultLine);
    QString text() const { return QString::fromUtf8(what()); }
    int code() const { return code_; }
    // Locked, read-only, full, unopenable or unreadable: the next try can work once the
    // cause is gone, so the cashier must hear of it rather than have it dropped.
    bool machineFault() const { return machineFault_; }
    // The same error with its fault looked for in fileName alone: the file that a failed ATTACH
    // was opening, which the connection does not list.
    DbError inFile(const QString& fileName) const;

private:
    std::string engineMessage_;
    int code_ = 0;
    bool machineFault_ = false;
};

class Database;

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are 1-based, as in SQL.
    Statement& bindText(int index, const QString& value);
    Statement& bindInt(int index, qint64 value);
    Statement& bindDouble(int index, double value);
    // The number of a named parameter (":name" in the SQL); throws when the statement has none.
    int parameterIndex(const QString& name) const;

    // Returns true while a row is available (SQLITE_ROW), false when done.
    bool step();
    void reset();
    // Back to the first row; the bound values stay for the next run.
    void rewind();
    // Step a statement that changes data once and reset it for reuse.
    void execute();

    // Columns are 0-based; NULL reads as "" / 0.
    QString columnText(int index) const;
    qint64 columnInt(int index) const;
    double columnDouble(int index) const;
    bool columnIsNull(int index) const;
    int columnCount() const;
    QString columnName(int index) const;

    void finalize();
    bool isValid() const { return stmt_ != nullptr; }

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    void check(int rc) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    // Busy time-out in ms: one program's write must not fail the other's.
    static constexpr int kBusyTimeoutMs = 5000;

    Database() = default;
    // Opens (and, like sqlite3_open, creates) the file; callers check existence first.
    explicit Database(const QString& fileName);
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // oneThread: only the opening thread ever uses the connection, so the engine can skip
    // locking it on every call.
    void open(const QString& fileName, bool oneThread = false);
    // A file from outside (an uploaded ledger): read-only, defensive, its schema untrusted (no
    // function of ours runs from its views or triggers), never created.
    void openUntrusted(const QString& fileName);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    Statement prepare(const QString& sql);
    // Runs one or more statements without parameters.
    void exec(const QString& sql);
    // Starts a write transaction (BEGIN IMMEDIATE). The connection's first one also puts every
    // file it has attached, and every file it attaches later, in journalMode().
    void beginWrite();
    qint64 lastInsertRowId() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

    // The rollback journal's mode of every write. A rollback journal (never WAL) is what commits
    // data.db and its attached master.db atomically together.
    static QString journalMode();
    // Benchmarks compare the modes; nothing else changes it.
    static void setJournalModeForTesting(const QString& mode);

private:
    sqlite3* db_ = nullptr;
    bool journalSet_ = false;
};

// A write transaction (BEGIN IMMEDIATE) rolled back unless commit() ran.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& db_;
    bool done_ = false;
};

// Opens a database file by bare name in the current folder only when it exists.
bool databaseFileExists(const QString& fileName);

} // namespace zema
