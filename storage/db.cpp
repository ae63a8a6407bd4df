#include "db.h"
#include "db_synchronous.h"

#include "common/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <chrono>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace zema {

DbError::DbError(const std::string& engineMessage)
    : std::runtime_error("SQLite3 error: " + engineMessage), engineMessage_(engineMessage) {}

DbError::DbError(const std::string& engineMessage, int code, const QString& faultLine)
    : std::runtime_error((faultLine.isEmpty() ? std::string() : faultLine.toStdString() + "\n") +
                         "SQLite3 error: " + engineMessage),
      engineMessage_(engineMessage), code_(code), machineFault_(!faultLine.isEmpty()) {}

// Retries every millisecond until the time-out. SQLite's own handler backs off to 100 ms
// sleeps, so a writer committing in short slices (the ledger deletion) would starve a waiting
// payment; polling gets it in at the first gap.
static int busyPoll(void*, int count) {
    using Clock = std::chrono::steady_clock;
    thread_local Clock::time_point waitStart;
    if (count == 0) waitStart = Clock::now();
    if (Clock::now() - waitStart >= std::chrono::milliseconds(Database::kBusyTimeoutMs)) return 0;
    sqlite3_sleep(1);
    return 1;
}

static std::string engineMessage(sqlite3* db) {
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    return msg ? std::string(msg) : std::string("out of memory");
}

namespace {

struct DbFile {
    QByteArray schema;
    QString path;
};

// The files behind a connection: main and every attached one.
std::vector<DbFile> filesOf(sqlite3* db) {
    std::vector<DbFile> files;
    for (int i = 0;; ++i) {
        const char* schema = sqlite3_db_name(db, i);
        if (!schema) break;
        const char* path = sqlite3_db_filename(db, schema);
        if (path && *path) files.push_back({QByteArray(schema), QString::fromUtf8(path)});
    }
    return files;
}

bool writable(const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }

// Another connection holds the file's write lock now: a fresh connection cannot start a write.
bool lockedElsewhere(const QString& path) {
    sqlite3* probe = nullptr;
    bool locked = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &probe, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        locked = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        if (rc == SQLITE_OK) sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(probe);
    return locked;
}

bool onFullDisk(const QString& path) {
    struct statvfs fs {};
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::statvfs(folder.constData(), &fs) != 0) return false;
    return quint64(fs.f_bavail) * fs.f_frsize < 1024 * 1024;
}

// The files the fault lies with, as far as the machine shows it; all of the connection's when
// it does not tell (they share one folder, so one disk).
QStringList faultyFiles(sqlite3* db, int code, const QString& opening) {
    // A connection that failed to open is asked nothing: the file is the one being opened.
    const std::vector<DbFile> files = opening.isEmpty() ? filesOf(db) : std::vector<DbFile>{{"main", opening}};
    QStringList named;
    for (const DbFile& f : files) {
        bool hit = false;
        switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            // A write lock of this very connection would answer for itself.
            hit = (!opening.isEmpty() || sqlite3_txn_state(db, f.schema.constData()) != SQLITE_TXN_WRITE) &&
                  lockedElsewhere(f.path);
            break;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            // The file itself, or its folder, where the journal goes.
            hit = !writable(f.path) || !writable(QFileInfo(f.path).absolutePath());
            break;
        case SQLITE_FULL: hit = onFullDisk(f.path); break;
        default: break;
        }
        if (hit) named << QFileInfo(f.path).fileName();
    }
    if (named.isEmpty())
        for (const DbFile& f : files)
            named << QFileInfo(f.path).fileName();
    return named;
}

QString faultLine(int code, const QStringList& files) {
    const QString names = files.join(QStringLiteral(" dan "));
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("File %1 sedang dikunci program lain").arg(names);
    case SQLITE_READONLY:
    case SQLITE_PERM: return QStringLiteral("File %1 tidak dapat ditulis (hanya baca)").arg(names);
    case SQLITE_FULL: return QStringLiteral("Disk penuh, file %1 tidak dapat ditulis").arg(names);
    case SQLITE_CANTOPEN: return QStringLiteral("File %1 tidak dapat dibuka").arg(names);
    case SQLITE_IOERR: return QStringLiteral("File %1 gagal dibaca atau ditulis").arg(names);
    default: return QString();
    }
}

bool isMachineFaultCode(int code) {
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: return true;
    default: return false;
    }
}

// The connection's last error; a fault of the machine is looked into before anything else runs.
DbError errorOf(sqlite3* db, const std::string& message, const QString& opening = QString()) {
    const int code = db ? (sqlite3_extended_errcode(db) & 0xff) : SQLITE_NOMEM;
    if (!db || !isMachineFaultCode(code)) return DbError(message, code, QString());
    return DbError(message, code, faultLine(code, faultyFiles(db, code, opening)));
}

} // namespace

DbError DbError::inFile(const QString& fileName) const {
    if (!machineFault_) return *this;
    return DbError(engineMessage_, code_, faultLine(code_, faultyFiles(nullptr, code_, fileName)));
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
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

void Statement::check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw errorOf(db_, engineMessage(db_));
}

Statement& Statement::bindText(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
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

int Statement::parameterIndex(const QString& name) const {
    const int index = stmt_ ? sqlite3_bind_parameter_index(stmt_, name.toUtf8().constData()) : 0;
    if (index == 0) throw DbError("no parameter " + name.toStdString());
    return index;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    check(rc);
    return rc == SQLITE_ROW;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::rewind() { sqlite3_reset(stmt_); }

void Statement::execute() {
    step();
    sqlite3_reset(stmt_);
}

QString Statement::columnText(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    if (!text) return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, index));
}

qint64 Statement::columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }
double Statement::columnDouble(int index) const { return sqlite3_column_double(stmt_, index); }
bool Statement::columnIsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
int Statement::columnCount() const { return sqlite3_column_count(stmt_); }
QString Statement::columnName(int index) const { return QString::fromUtf8(sqlite3_column_name(stmt_, index)); }

// ---- Database ----

Database::Database(const QString& fileName) { open(fileName); }

Database::Database(Database&& other) noexcept : db_(other.db_), journalSet_(other.journalSet_) {
    other.db_ = nullptr;
    other.journalSet_ = false;
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        db_ = other.db_;
        journalSet_ = other.journalSet_;
        other.db_ = nullptr;
        other.journalSet_ = false;
    }
    return *this;
}

namespace {
// TRUNCATE empties the journal at a commit instead of unlinking it (DELETE) or zeroing its
// header (PERSIST): the cheapest of the three rollback modes for a scan and a payment in
// bench/commit.
QString& journalModeSetting() {
    static QString mode = QStringLiteral("TRUNCATE");
    return mode;
}

// A commit in TRUNCATE mode empties the journal; only FULL syncs that, so under NORMAL the
// journal can come back after a power cut and roll the committed transaction back.
QString& synchronousSetting() {
    static QString level = QStringLiteral("FULL");
    return level;
}

// The level is kept per file, and ATTACH gives a file the library's build default, so every
// file of the connection is set before each write.
void setSynchronous(sqlite3* db) {
    const QByteArray level = synchronousLevel().toUtf8();
    for (int i = 0;; ++i) {
        const char* schema = sqlite3_db_name(db, i);
        if (!schema) break;
        if (i == 1) continue; // temp
        const QByteArray quoted = QByteArray(schema).replace('"', "\"\"");
        const QByteArray sql = "PRAGMA \"" + quoted + "\".synchronous = " + level;
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
}
} // namespace

QString synchronousLevel() { return synchronousSetting(); }
void setSynchronousLevelForTesting(const QString& level) { synchronousSetting() = level; }
QString Database::journalMode() { return journalModeSetting(); }
void Database::setJournalModeForTesting(const QString& mode) { journalModeSetting() = mode; }

void Database::beginWrite() {
    if (!journalSet_) {
        // Without a schema name the mode holds for every attached file and those attached later.
        exec(QStringLiteral("PRAGMA journal_mode = ") + journalMode());
        journalSet_ = true;
    }
    setSynchronous(db_);
    exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Database::~Database() { close(); }

void Database::open(const QString& fileName, bool oneThread) {
    close();
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (oneThread ? SQLITE_OPEN_NOMUTEX : 0);
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const DbError error = errorOf(db, engineMessage(db), fileName);
        sqlite3_close(db);
        throw error;
    }
    db_ = db;
    sqlite3_busy_handler(db_, busyPoll, nullptr);
    setSynchronous(db_); // writes outside beginWrite too
}

void Database::openUntrusted(const QString& fileName) {
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        const DbError error = errorOf(db, engineMessage(db), fileName);
        sqlite3_close(db);
        throw error;
    }
    db_ = db;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
}

void Database::close() {
    if (db_) {
        // Closing finalizes what is still open on the connection.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    journalSet_ = false;
}

Statement Database::prepare(const QString& sql) {
    if (!db_) throw DbError("database is not connected.");
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw errorOf(db_, engineMessage(db_));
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
        throw errorOf(db_, msg);
    }
}

qint64 Database::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

// ---- Transaction ----

Transaction::Transaction(Database& db) : db_(db) { db_.beginWrite(); }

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

bool databaseFileExists(const QString& fileName) { return QFileInfo(fileName).isFile(); }

} // namespace zema
