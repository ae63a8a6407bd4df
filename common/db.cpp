/*
 * Wraps the SQLite C API in move-only owners: Database holds a connection, Statement holds one
 * prepared statement made by Database::prepare, and Transaction holds a BEGIN IMMEDIATE that rolls
 * back unless commit is reached. Every failing engine call is turned into a DbError carrying the
 * engine's message.
 */
#include "db.h"

#include "logging.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace zema {

DbError::DbError(const std::string& engineMessage)
    : std::runtime_error("SQLite3 error: " + engineMessage) {}

// A null handle means SQLite could not even allocate the connection, so there is no message to
// read.
static std::string engineMessage(sqlite3* db) {
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    return msg ? std::string(msg) : std::string("out of memory");
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    // The source is emptied so its destructor does not finalize the statement now owned here.
    other.db_ = nullptr;
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        finalize();
        db_ = other.db_;
        stmt_ = other.stmt_;
        other.db_ = nullptr;
        other.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() { finalize(); }

void Statement::finalize() {
    if (stmt_) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

// SQLITE_ROW and SQLITE_DONE are the normal results of step, so only other codes throw.
void Statement::check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw DbError(engineMessage(db_));
}

Statement& Statement::bindText(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, since utf8 is freed when this returns.
    check(sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindInt(int index, qint64 value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    check(rc);
    return rc == SQLITE_ROW;
}

// reset also clears the bindings, while rewind keeps them so the same values can run again.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::rewind() { sqlite3_reset(stmt_); }

// Steps once and rewinds, so any rows after the first are dropped and the statement can run again.
void Statement::execute() {
    step();
    sqlite3_reset(stmt_);
}

QString Statement::columnText(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    // A NULL column gives a null QString.
    if (!text) return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, index));
}

qint64 Statement::columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }
double Statement::columnDouble(int index) const { return sqlite3_column_double(stmt_, index); }
bool Statement::columnIsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
int Statement::columnCount() const { return sqlite3_column_count(stmt_); }
QString Statement::columnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, index));
}

// ---- Database ----

Database::Database(const QString& fileName) { open(fileName); }

Database::Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        db_ = other.db_;
        other.db_ = nullptr;
    }
    return *this;
}

Database::~Database() { close(); }

void Database::open(const QString& fileName, bool oneThread) {
    close();
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (oneThread ? SQLITE_OPEN_NOMUTEX : 0);
    // SQLite can hand back a handle even when opening fails; it is closed here after its message
    // is read.
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = engineMessage(db);
        sqlite3_close(db);
        throw DbError(msg);
    }
    db_ = db;
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

void Database::close() {
    if (db_) {
        // Closing finalizes what is still open on the connection.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Statement Database::prepare(const QString& sql) {
    if (!db_) throw DbError("database is not connected.");
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement of sql is compiled; exec is the one that runs several statements.
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw DbError(engineMessage(db_));
    }
    return Statement(db_, stmt);
}

void Database::exec(const QString& sql) {
    if (!db_) throw DbError("database is not connected.");
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : engineMessage(db_);
        sqlite3_free(err);
        throw DbError(msg);
    }
}

qint64 Database::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

// ---- Transaction ----

Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

// done_ also stays false when COMMIT throws, so a failed commit is rolled back too. A failed
// rollback is only logged, because a destructor must not throw.
Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.exec("ROLLBACK");
        } catch (const std::exception& e) {
            qCWarning(lcDatabase) << "rollback failed:" << e.what();
        }
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

// isFile returns false for a directory as well as for a missing path.
bool databaseFileExists(const QString& fileName) { return QFileInfo(fileName).isFile(); }

} // namespace zema
