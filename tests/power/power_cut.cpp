/*
 * Models a power cut: each write, truncate and sync through its two seams (a FileOps override and
 * an SQLite VFS), and each create, rename, link and delete in the tracked folder, is one numbered
 * op. At the op numbered ZEMA_POWER_CUT_AT the process writes the off file, kills the other
 * processes and exits. Before a file's first change since its last sync, its content is saved as
 * an image keyed by inode; each name change is journaled, keeping any content it removes. File
 * syncs drop images and folder syncs clear the journal. A lock file orders all processes' ops, and
 * powerCutRestore undoes everything unsynced.
 */
#include "power_cut.h"

#include "common/file_ops.h"
#include "storage/db_synchronous.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zema::test {

namespace {

// ---- small file helpers on plain paths (never through the layer) ----

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// Retries reads interrupted by a signal. Returns false only when the open fails, so a later read
// error yields the bytes read so far along with true.
bool readFile(const std::string& p, std::string& out) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

// The default O_TRUNC replaces the content, while callers pass O_APPEND to add a line to the
// trace, journal or pid list. A missing file is created with mode 0600. Returns true only when
// every byte was written.
bool writeFile(const std::string& p, const std::string& data, int extraFlags = O_TRUNC) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    return done == data.size();
}

// Keeps the file's mode: a restored settings file stays private.
bool rewriteInPlace(const std::string& p, const std::string& data) {
    // Without O_CREAT the file must still exist, and a short single write counts as failure.
    const int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data.data(), data.size()) == ssize_t(data.size());
    ::close(fd);
    return ok;
}

// A path with no slash lies in the current folder ".".
std::string folderOf(const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}
std::string nameOf(const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}
// Relative paths are joined to the working folder without resolving "." or "..", so tracked
// matches only a path naming the folder itself as its parent. If getcwd fails, the path is
// returned unchanged.
std::string absolute(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + '/' + p : p;
}

// A temporary's or a super-journal's random suffix would make every description differ.
std::string shownName(const std::string& name) {
    // A name containing "-mj" keeps only the part before it, plus "-mj*". Otherwise a last dot
    // followed by exactly six characters marks a temporary of one of the three listed files:
    // "ZEMA.ini.Ab12Cd" has its dot 7 from the end and stem ZEMA.ini, so it shows as "ZEMA.ini.*".
    // "cases.db" has its dot 3 from the end and keeps its name.
    const size_t super = name.find("-mj");
    if (super != std::string::npos) return name.substr(0, super) + "-mj*";
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 7) return name;
    const std::string stem = name.substr(0, dot);
    return stem == "ZEMA.ini" || stem == "data.db" || stem == "master.db" ? stem + ".*" : name;
}

// Parses /proc/<pid>/stat from the last ')', because the command name in parentheses may itself
// contain spaces or ')'. Counting from 2 (the name), each space-separated token after it raises
// the count until the 22nd, the start time, is parsed. Returns 0 when the process is gone or the
// text does not parse.
unsigned long long startTimeOf(pid_t pid) {
    std::string stat;
    if (!readFile("/proc/" + std::to_string(pid) + "/stat", stat)) return 0;
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return 0;
    // Fields after the name: state is the 3rd field, starttime the 22nd.
    int field = 2;
    size_t i = paren + 1;
    while (i < stat.size() && field < 22) {
        while (i < stat.size() && stat[i] == ' ')
            ++i;
        ++field;
        if (field == 22) return std::strtoull(stat.c_str() + i, nullptr, 10);
        while (i < stat.size() && stat[i] != ' ')
            ++i;
    }
    return 0;
}

// ---- the shared state ----

struct State {
    // dir holds the state files (lock, off, pids, journal, trace, img/, gone/), folder is the
    // canonical tracked folder, and program labels this process in op descriptions.
    std::string dir, folder, program;
    // Ops are numbered from 1, so 0 (the variable unset) never matches and no cut happens.
    long long cutAt = 0;
    bool trace = false;
    // Counted per process: the lock orders ops across processes, but each process numbers only its
    // own ops against its own cutAt.
    std::atomic<long long> ops{0};
    // Descriptor of the lock file that Guard flocks.
    int lockFd = -1;
    // Recursive so that a guarded op reached from inside another guarded op locks again; depth
    // lets only the outermost level take and release the flock.
    std::recursive_mutex mutex;
    int depth = 0;
    // Together with the pid, names each kept copy in gone/ uniquely.
    long long goneSeq = 0;

    std::string path(const std::string& sub) const { return dir + '/' + sub; }
    // Keyed by inode, so an image follows its file across renames.
    std::string image(ino_t ino) const { return path("img/" + std::to_string(ino)); }
    // Only files directly in the tracked folder count; subfolders and other paths pass through
    // uncounted.
    bool tracked(const std::string& file) const { return !file.empty() && folderOf(absolute(file)) == folder; }
};

// Set once by installPowerCutFromEnvironment and never freed; the seams that read it are installed
// only after it is complete.
State* g = nullptr;

// Every op holds this: ops of all processes are one sequence, and one that finds the power off
// ends its process there, as the machine would have stopped it.
class Guard {
public:
    // Takes the in-process mutex first, then the flock only at the outermost level, retrying when
    // a signal interrupts the wait. The off check comes after the lock, so once any process has
    // cut, every other process's next op ends it with kCutExitCode before touching a file.
    Guard() {
        g->mutex.lock();
        if (g->depth++ == 0)
            while (::flock(g->lockFd, LOCK_EX) != 0 && errno == EINTR) {
            }
        if (exists(g->path("off"))) ::_exit(kCutExitCode);
    }
    // Releases in reverse order, dropping the flock only when the outermost guard ends.
    ~Guard() {
        if (--g->depth == 0) ::flock(g->lockFd, LOCK_UN);
        g->mutex.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// Writes the off file first, so any process that takes the lock afterwards stops itself. Then it
// SIGKILLs each other registered process and exits with _exit, which skips destructors and
// buffered output.
void killOthersAndEnd(const std::string& why) {
    writeFile(g->path("off"), why + '\n');
    std::string pids;
    readFile(g->path("pids"), pids);
    size_t at = 0;
    while (at < pids.size()) {
        const size_t end = pids.find('\n', at);
        const std::string line = pids.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? pids.size() : end + 1;
        unsigned long long start = 0;
        long pid = 0;
        // Skips lines that do not parse, and this process's own entry.
        if (std::sscanf(line.c_str(), "%ld %llu", &pid, &start) != 2 || pid == ::getpid()) continue;
        // Only the process that registered: its number may have been given to another since.
        if (startTimeOf(pid_t(pid)) == start) ::kill(pid_t(pid), SIGKILL);
    }
    ::_exit(kCutExitCode);
}

// One counted op, under the guard. The cut falls before the op is done.
void countOp(const std::string& what) {
    // The cut is checked before the op runs, so the op numbered cutAt never reaches the disk: with
    // cutAt = 3, ops 1 and 2 happen and the process ends at the third.
    const long long n = ++g->ops;
    // One file for all processes, in the order the ops took the lock.
    if (g->trace) writeFile(g->path("trace"), g->program + ' ' + std::to_string(n) + ": " + what + '\n', O_APPEND);
    if (n == g->cutAt) killOthersAndEnd(g->program + " op " + std::to_string(n) + ": " + what);
}

// An empty path is a descriptor not opened through the seams or an SQLite file without a name; an
// untracked path is shown under temp/.
std::string describe(const char* verb, const std::string& file) {
    if (file.empty()) return std::string(verb) + " (temporary)";
    const std::string name = shownName(nameOf(file));
    return std::string(verb) + ' ' + (g->tracked(file) ? name : "temp/" + name);
}

// Before the first change since the file's last sync: what the sync left. `read` fills the
// content through the caller's own descriptor: opening and closing another one on a database
// would drop the process's POSIX locks on it (SQLite's locks), and the other program would then
// take a journal in the middle of a commit for a hot one.
template <typename Read> void keepImage(ino_t ino, Read read) {
    // An existing image means the file has already changed since its last sync; that first image
    // is the synced state, so it is kept as is.
    const std::string img = g->image(ino);
    if (exists(img)) return;
    std::string content;
    read(content);
    writeFile(img, content);
}
// After a successful sync the current content is what a cut leaves, so the image is dropped.
void fileSynced(ino_t ino) { ::unlink(g->image(ino).c_str()); }

// One tab-separated line per name change since the folder's last sync, appended in op order.
void journal(const std::string& line) { writeFile(g->path("journal"), line + '\n', O_APPEND); }

// A folder sync makes names durable but not contents: the journal is emptied and the kept copies
// of removed files are discarded, while images stay.
void folderSynced() {
    ::truncate(g->path("journal").c_str(), 0);
    const std::string gone = g->path("gone");
    if (DIR* d = ::opendir(gone.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ::unlink((gone + '/' + e->d_name).c_str());
        ::closedir(d);
    }
}

// What a cut would bring back under the name of a file about to be removed or replaced.
std::string keepGone(const std::string& file) {
    // If the file has an image, that synced content is what a cut would bring back, so the image
    // is moved into gone/ and no longer belongs to a live name. Otherwise no change since its sync
    // was seen, and the current content is copied. Returns the key written into the journal line.
    const std::string key = std::to_string(::getpid()) + '-' + std::to_string(++g->goneSeq);
    const std::string target = g->path("gone/" + key);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && exists(g->image(st.st_ino))) {
        ::rename(g->image(st.st_ino).c_str(), target.c_str());
    } else {
        std::string content;
        readFile(file, content);
        writeFile(target, content);
    }
    return key;
}

// Undone by deleting the name, so no content is kept.
void recordCreate(const std::string& file) { journal("create\t" + nameOf(file)); }
void recordUnlink(const std::string& file) { journal("unlink\t" + nameOf(file) + '\t' + keepGone(file)); }
void recordRename(const std::string& from, const std::string& to) {
    // A rename over an existing name keeps the replaced content; "-" marks a target that did not
    // exist, which restore leaves missing.
    const std::string replaced = exists(to) ? keepGone(to) : std::string("-");
    journal("rename\t" + nameOf(from) + '\t' + nameOf(to) + '\t' + replaced);
}

// ---- the settings writer's seam ----

class PowerFileOps : public FileOps {
public:
    // Directory opens of the tracked folder are remembered, so a later fsync on that descriptor
    // counts as a folder sync. A create counts as an op only when the tracked file does not exist
    // yet. Every successful open maps the descriptor to its absolute path, so later writes and
    // syncs can be described and imaged.
    int open(const char* path, int flags, mode_t mode) override {
        const std::string p = absolute(path);
        if (flags & O_DIRECTORY) {
            const int fd = FileOps::open(path, flags, mode);
            if (fd >= 0 && p == g->folder) folders_.insert(fd);
            return fd;
        }
        int fd;
        if (g->tracked(p) && (flags & O_CREAT) && !exists(p)) {
            Guard guard;
            countOp(describe("create", p));
            recordCreate(p);
            fd = FileOps::open(path, flags, mode);
        } else {
            fd = FileOps::open(path, flags, mode);
        }
        if (fd >= 0) files_[fd] = p;
        return fd;
    }
    // Counted even for untracked files, which are shown under temp/. Only tracked files get an
    // image, read by path before the bytes change.
    ssize_t write(int fd, const void* data, size_t size) override {
        const std::string p = fileOf(fd);
        Guard guard;
        countOp(describe("write", p));
        if (g->tracked(p)) {
            struct stat st {};
            if (::fstat(fd, &st) == 0) keepImage(st.st_ino, [&](std::string& c) { readFile(p, c); });
        }
        return FileOps::write(fd, data, size);
    }
    // A folder sync clears the journal, and a tracked file's sync drops its image, each only on
    // success, so after a failed sync a cut still rolls back.
    int fsync(int fd) override {
        Guard guard;
        if (folders_.count(fd)) {
            countOp("sync folder");
            const int rc = FileOps::fsync(fd);
            if (rc == 0) folderSynced();
            return rc;
        }
        const std::string p = fileOf(fd);
        countOp(describe("sync", p));
        const int rc = FileOps::fsync(fd);
        struct stat st {};
        if (rc == 0 && g->tracked(p) && ::fstat(fd, &st) == 0) fileSynced(st.st_ino);
        return rc;
    }
    // Forgetting the descriptor keeps a reused fd number from being taken for the old file or
    // folder.
    int close(int fd) override {
        folders_.erase(fd);
        files_.erase(fd);
        return FileOps::close(fd);
    }
    // Only renames whose target lies in the tracked folder are counted and journaled.
    int rename(const char* from, const char* to) override {
        const std::string t = absolute(to);
        if (!g->tracked(t)) return FileOps::rename(from, to);
        Guard guard;
        countOp("rename " + shownName(nameOf(from)) + " to " + shownName(nameOf(to)));
        recordRename(absolute(from), t);
        return FileOps::rename(from, to);
    }
    // link fails when the target exists, so that case passes through uncounted; a new link is
    // journaled as a create and undone by removing the name.
    int link(const char* from, const char* to) override {
        const std::string t = absolute(to);
        if (!g->tracked(t) || exists(t)) return FileOps::link(from, to);
        Guard guard;
        countOp("link " + shownName(nameOf(from)) + " to " + shownName(nameOf(to)));
        recordCreate(t);
        return FileOps::link(from, to);
    }
    // Deleting an existing tracked file first keeps its last synced content in gone/.
    int unlink(const char* path) override {
        const std::string p = absolute(path);
        if (!g->tracked(p) || !exists(p)) return FileOps::unlink(path);
        Guard guard;
        countOp(describe("delete", p));
        recordUnlink(p);
        return FileOps::unlink(path);
    }

private:
    // Empty for descriptors not opened through this layer.
    std::string fileOf(int fd) const {
        const auto it = files_.find(fd);
        return it == files_.end() ? std::string() : it->second;
    }
    std::map<int, std::string> files_;
    std::set<int> folders_;
};

// ---- the SQLite VFS over the default one ----

sqlite3_vfs* realVfs = nullptr;
// Registered as the default VFS, so each database the process opens afterwards goes through it.
sqlite3_vfs powerVfs;

// SQLite allocates szOsFile bytes per open file: this header, followed by the default VFS's own
// file object at offset(), which is the header size rounded up to 16 bytes (sizes 1041 to 1056 all
// give 1056).
struct PowerFile {
    sqlite3_file base;
    bool tracked;
    bool folderSyncDue; // a journal it created: the unix VFS syncs the folder at its first xSync
    // Taken at open; it keys the file's image.
    ino_t ino;
    // Copied and cut at 1023 bytes; empty for files SQLite opens without a name.
    char path[1024];
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + offset()); }
    static constexpr size_t offset() { return (sizeof(PowerFile) + 15) & ~size_t(15); }
};

PowerFile* P(sqlite3_file* f) { return reinterpret_cast<PowerFile*>(f); }
// The default VFS's methods for the wrapped file.
const sqlite3_io_methods* R(sqlite3_file* f) { return P(f)->real()->pMethods; }

int xClose(sqlite3_file* f) {
    const int rc = R(f)->xClose(P(f)->real());
    f->pMethods = nullptr;
    return rc;
}
// Reads are not ops, since they change nothing a cut could lose.
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return R(f)->xRead(P(f)->real(), buf, n, off); }
// The file's whole content through SQLite's own descriptor.
void readThrough(sqlite3_file* f, std::string& content) {
    sqlite3_int64 size = 0;
    R(f)->xFileSize(P(f)->real(), &size);
    content.assign(size_t(size), '\0');
    // A failed size query leaves size 0 and an empty image.
    if (size > 0) R(f)->xRead(P(f)->real(), content.data(), int(size), 0);
}

// Counted and imaged before the inner write, so a cut here leaves the write undone and the image
// restores the content from before it.
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    PowerFile* p = P(f);
    Guard guard;
    countOp(describe("write", p->path));
    if (p->tracked) keepImage(p->ino, [&](std::string& c) { readThrough(f, c); });
    return R(f)->xWrite(p->real(), buf, n, off);
}
// A truncate changes content like a write, so it gets the same op count and image.
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    PowerFile* p = P(f);
    Guard guard;
    countOp(describe("truncate", p->path));
    if (p->tracked) keepImage(p->ino, [&](std::string& c) { readThrough(f, c); });
    return R(f)->xTruncate(p->real(), size);
}
// SQLite's flags pass to the inner sync unchanged. On success the image is dropped, and for a
// newly created journal the folder sync is modeled as a second op, so a cut can fall between the
// file sync and it.
int xSync(sqlite3_file* f, int flags) {
    PowerFile* p = P(f);
    Guard guard;
    countOp(describe("sync", p->path));
    const int rc = R(f)->xSync(p->real(), flags);
    if (rc != SQLITE_OK || !p->tracked) return rc;
    fileSynced(p->ino);
    if (p->folderSyncDue) {
        p->folderSyncDue = false;
        countOp("sync folder for " + shownName(nameOf(p->path)));
        folderSynced();
    }
    return rc;
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return R(f)->xFileSize(P(f)->real(), size); }
int xLock(sqlite3_file* f, int l) { return R(f)->xLock(P(f)->real(), l); }
int xUnlock(sqlite3_file* f, int l) { return R(f)->xUnlock(P(f)->real(), l); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return R(f)->xCheckReservedLock(P(f)->real(), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return R(f)->xFileControl(P(f)->real(), op, arg); }
int xSectorSize(sqlite3_file* f) { return R(f)->xSectorSize(P(f)->real()); }
int xDeviceCharacteristics(sqlite3_file* f) { return R(f)->xDeviceCharacteristics(P(f)->real()); }
int xShmMap(sqlite3_file* f, int pg, int sz, int ext, void volatile** out) {
    return R(f)->xShmMap(P(f)->real(), pg, sz, ext, out);
}
int xShmLock(sqlite3_file* f, int off, int n, int flags) { return R(f)->xShmLock(P(f)->real(), off, n, flags); }
void xShmBarrier(sqlite3_file* f) { R(f)->xShmBarrier(P(f)->real()); }
int xShmUnmap(sqlite3_file* f, int del) { return R(f)->xShmUnmap(P(f)->real(), del); }
// No memory-mapped reads: every read goes through xRead.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
// Nothing to release, since xFetch never hands out a mapping.
int xUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 tables carry the shared-memory and fetch methods; shared-memory calls pass straight
// through and are not ops.
const sqlite3_io_methods powerIo = {3,
                                    xClose,
                                    xRead,
                                    xWrite,
                                    xTruncate,
                                    xSync,
                                    xFileSize,
                                    xLock,
                                    xUnlock,
                                    xCheckReservedLock,
                                    xFileControl,
                                    xSectorSize,
                                    xDeviceCharacteristics,
                                    xShmMap,
                                    xShmLock,
                                    xShmBarrier,
                                    xShmUnmap,
                                    xFetch,
                                    xUnfetch};

// pMethods stays null until the inner open succeeds, so SQLite treats a failed open as never
// opened. A create counts only for a tracked name that does not exist yet, as in the FileOps seam.
// folderSyncDue is armed for created journals and write-ahead logs, whose names become durable
// only with a folder sync.
int vOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    PowerFile* p = P(f);
    f->pMethods = nullptr;
    p->tracked = name && g->tracked(name);
    p->folderSyncDue = false;
    p->ino = 0;
    p->path[0] = 0;
    if (name) std::snprintf(p->path, sizeof p->path, "%s", name);
    int rc;
    if (p->tracked && (flags & SQLITE_OPEN_CREATE) && !exists(name)) {
        Guard guard;
        countOp(describe("create", name));
        recordCreate(name);
        rc = realVfs->xOpen(realVfs, name, p->real(), flags, outFlags);
    } else {
        rc = realVfs->xOpen(realVfs, name, p->real(), flags, outFlags);
    }
    if (rc != SQLITE_OK) return rc;
    if (p->tracked) {
        struct stat st {};
        if (::stat(name, &st) == 0) p->ino = st.st_ino;
        p->folderSyncDue = (flags & SQLITE_OPEN_CREATE) &&
                           (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL));
    }
    f->pMethods = &powerIo;
    return rc;
}
// For tracked files the inner delete is told not to sync the folder; when SQLite asked for that
// sync, it is modeled as a separate op after the delete. A cut at that op leaves the unlink in the
// journal, so restore brings the file back.
int vDelete(sqlite3_vfs*, const char* name, int syncDir) {
    if (!g->tracked(name) || !exists(name)) return realVfs->xDelete(realVfs, name, syncDir);
    Guard guard;
    countOp(describe("delete", name));
    recordUnlink(name);
    const int rc = realVfs->xDelete(realVfs, name, 0);
    if (rc == SQLITE_OK && syncDir) {
        countOp("sync folder after deleting " + shownName(nameOf(name)));
        folderSynced();
    }
    return rc;
}
// Lookups change nothing and pass through uncounted.
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return realVfs->xAccess(realVfs, name, flags, out); }
int vFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return realVfs->xFullPathname(realVfs, name, n, out);
}
void* vDlOpen(sqlite3_vfs*, const char* name) { return realVfs->xDlOpen(realVfs, name); }
void vDlError(sqlite3_vfs*, int n, char* out) { realVfs->xDlError(realVfs, n, out); }
void (*vDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return realVfs->xDlSym(realVfs, h, sym); }
void vDlClose(sqlite3_vfs*, void* h) { realVfs->xDlClose(realVfs, h); }
int vRandomness(sqlite3_vfs*, int n, char* out) { return realVfs->xRandomness(realVfs, n, out); }
int vSleep(sqlite3_vfs*, int us) { return realVfs->xSleep(realVfs, us); }
int vCurrentTime(sqlite3_vfs*, double* out) { return realVfs->xCurrentTime(realVfs, out); }
int vGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs->xGetLastError(realVfs, n, out); }
int vCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return realVfs->xCurrentTimeInt64(realVfs, out); }

// szOsFile grows by the header, so each file SQLite allocates holds both parts. Version 2 fills
// methods up to xCurrentTimeInt64 and leaves the system-call hooks unset. The 1 makes this VFS the
// default.
void registerVfs() {
    sqlite3_initialize();
    realVfs = sqlite3_vfs_find(nullptr);
    powerVfs = sqlite3_vfs{};
    powerVfs.iVersion = 2;
    powerVfs.szOsFile = int(PowerFile::offset()) + realVfs->szOsFile;
    powerVfs.mxPathname = realVfs->mxPathname;
    powerVfs.zName = "zema-power-cut";
    powerVfs.xOpen = vOpen;
    powerVfs.xDelete = vDelete;
    powerVfs.xAccess = vAccess;
    powerVfs.xFullPathname = vFullPathname;
    powerVfs.xDlOpen = vDlOpen;
    powerVfs.xDlError = vDlError;
    powerVfs.xDlSym = vDlSym;
    powerVfs.xDlClose = vDlClose;
    powerVfs.xRandomness = vRandomness;
    powerVfs.xSleep = vSleep;
    powerVfs.xCurrentTime = vCurrentTime;
    powerVfs.xGetLastError = vGetLastError;
    powerVfs.xCurrentTimeInt64 = vCurrentTimeInt64;
    sqlite3_vfs_register(&powerVfs, 1);
}

// Resolves links, "." and ".."; Qt returns an empty string for a path that does not exist.
std::string canonical(const QString& path) { return QFile::encodeName(QDir(path).canonicalPath()).toStdString(); }

} // namespace

// Does nothing when already installed or when ZEMA_POWER_DIR is unset, so a process started
// without it keeps the plain seams.
void installPowerCutFromEnvironment() {
    if (g || !qEnvironmentVariableIsSet("ZEMA_POWER_DIR")) return;
    g = new State;
    g->dir = canonical(qEnvironmentVariable("ZEMA_POWER_DIR"));
    g->folder = canonical(qEnvironmentVariable("ZEMA_POWER_FOLDER"));
    g->program = qEnvironmentVariable("ZEMA_POWER_NAME", QStringLiteral("program")).toStdString();
    g->cutAt = qEnvironmentVariable("ZEMA_POWER_CUT_AT").toLongLong();
    g->trace = qEnvironmentVariableIsSet("ZEMA_POWER_TRACE");
    // A program this one starts (Zema starts the service program) has no cut of its own.
    qunsetenv("ZEMA_POWER_CUT_AT");
    qunsetenv("ZEMA_POWER_NAME");
    // An unresolvable tracked folder or an unopenable lock file ends the process with code 2
    // before any op.
    g->lockFd = ::open(g->path("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (g->lockFd < 0 || g->folder.empty()) {
        std::fprintf(stderr, "power-cut layer: no state folder\n");
        ::_exit(2);
    }
    {
        // Registered under the lock, so killOthersAndEnd, which reads the list under the same
        // lock, sees every process started before the cut; a process starting after the cut exits
        // here through the guard's off check.
        Guard guard;
        writeFile(g->path("pids"), std::to_string(::getpid()) + ' ' + std::to_string(startTimeOf(::getpid())) + '\n',
                  O_APPEND);
    }
    if (qEnvironmentVariableIsSet("ZEMA_POWER_SYNCHRONOUS"))
        setSynchronousLevelForTesting(qEnvironmentVariable("ZEMA_POWER_SYNCHRONOUS"));
    // The VFS and FileOps go in last, after the state is complete, since every op through them
    // reads g.
    registerVfs();
    static PowerFileOps ops;
    setFileOps(&ops);
}

// Recreates img/ and gone/ empty and removes the journal, pid list and off file, so the next run
// starts with the power on and nothing unsynced. The trace file is kept, and the lock file is
// created if missing but never truncated.
void powerCutReset(const QString& stateDir) {
    QDir dir(stateDir);
    if (!dir.exists() && !QDir().mkpath(stateDir)) throw std::runtime_error("cannot make the power-cut folder");
    for (const QString& sub : {QStringLiteral("img"), QStringLiteral("gone")}) {
        QDir(dir.filePath(sub)).removeRecursively();
        dir.mkpath(sub);
    }
    for (const QString& f : {QStringLiteral("journal"), QStringLiteral("pids"), QStringLiteral("off")})
        QFile::remove(dir.filePath(f));
    QFile lock(dir.filePath("lock"));
    lock.open(QIODevice::WriteOnly | QIODevice::Append);
}

namespace {
// Takes the same flock as Guard, for a process without g; closing the descriptor releases it.
class StateLock {
public:
    explicit StateLock(const QString& stateDir)
        : fd_(::open(QFile::encodeName(stateDir + "/lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0) throw std::runtime_error("no power-cut lock");
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StateLock() { ::close(fd_); }

private:
    int fd_;
};
} // namespace

// Returns false if the power is already off, so of two callers only the first records its reason.
bool powerOff(const QString& stateDir, const QString& why) {
    StateLock lock(stateDir);
    const std::string off = QFile::encodeName(stateDir + "/off").toStdString();
    if (exists(off)) return false;
    writeFile(off, why.toStdString() + '\n');
    return true;
}

// Empty when no cut happened; otherwise the reason line the cut wrote, such as "case op 7: write
// cases.db".
QString powerCutDescription(const QString& stateDir) {
    std::string text;
    if (!readFile(QFile::encodeName(stateDir + "/off").toStdString(), text)) return QString();
    return QString::fromStdString(text).trimmed();
}

// Works under the state lock while the writers are stopped, then resets the state. Contents are
// restored by inode first, then names are undone from the journal in reverse, so a renamed file
// gets its synced content before its old name returns.
RestoreCounts powerCutRestore(const QString& stateDir, const QString& folder) {
    RestoreCounts counts;
    {
        StateLock lock(stateDir);
        const std::string state = QFile::encodeName(stateDir).toStdString();
        const std::string till = canonical(folder);
        // With ZEMA_POWER_TRACE the programs' ops and what each cut threw away, in one file.
        const bool trace = qEnvironmentVariableIsSet("ZEMA_POWER_TRACE");
        auto note = [&](const std::string& line) {
            if (trace) writeFile(state + "/trace", "restore: " + line + '\n', O_APPEND);
        };
        // 1. Contents back to their last sync, found by inode wherever the name is now.
        std::map<ino_t, std::string> byInode;
        if (DIR* d = ::opendir(till.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string p = till + '/' + e->d_name;
                struct stat st {};
                // lstat with S_ISREG skips links and subfolders; for an inode with several names,
                // the last name read is kept.
                if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) byInode[st.st_ino] = p;
            }
            ::closedir(d);
        }
        if (DIR* d = ::opendir((state + "/img").c_str())) {
            while (dirent* e = ::readdir(d)) {
                if (e->d_name[0] == '.') continue;
                // Image names are inode numbers; an image whose inode has no file in the folder is
                // skipped.
                const auto it = byInode.find(ino_t(std::strtoull(e->d_name, nullptr, 10)));
                std::string content;
                if (it == byInode.end() || !readFile(state + "/img/" + e->d_name, content)) continue;
                // Written in place, keeping the inode and mode; failure aborts the restore with an
                // exception.
                if (!rewriteInPlace(it->second, content)) throw std::runtime_error("cannot restore " + it->second);
                note("content of " + nameOf(it->second) + " back to " + std::to_string(content.size()) + " bytes");
                ++counts.filesRolledBack;
            }
            ::closedir(d);
        }
        // 2. Names back to the folder's last sync, last change first.
        std::string text;
        readFile(state + "/journal", text);
        std::vector<std::vector<std::string>> entries;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            std::vector<std::string> fields;
            size_t f = 0;
            // Splits on tabs and keeps empty pieces, so "a\t\tb" gives three fields.
            while (f <= line.size()) {
                const size_t tab = line.find('\t', f);
                fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
                if (tab == std::string::npos) break;
                f = tab + 1;
            }
            // Blank lines, including a trailing one, are skipped.
            if (!line.empty()) entries.push_back(fields);
        }
        // Replaces whatever now holds the name with the kept content, written as a new file with
        // mode 0600; a missing gone/ entry throws.
        auto bringBack = [&](const std::string& key, const std::string& name) {
            std::string content;
            if (!readFile(state + "/gone/" + key, content)) throw std::runtime_error("power-cut state lost " + key);
            const std::string p = till + '/' + name;
            ::unlink(p.c_str());
            if (!writeFile(p, content)) throw std::runtime_error("cannot bring back " + p);
        };
        // Newest first, so names return to their state before the first change.
        // writeWithoutFolderSync journals "create temp", then "rename temp ZEMA.ini key". Undoing
        // moves ZEMA.ini back to the temporary's name, brings the old ZEMA.ini back from gone/key,
        // and then deletes the temporary.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const std::vector<std::string>& e = *it;
            if (e[0] == "create" && e.size() == 2) {
                ::unlink((till + '/' + e[1]).c_str());
            } else if (e[0] == "unlink" && e.size() == 3) {
                bringBack(e[2], e[1]);
            } else if (e[0] == "rename" && e.size() == 4) {
                ::rename((till + '/' + e[2]).c_str(), (till + '/' + e[1]).c_str());
                if (e[3] != "-") bringBack(e[3], e[2]);
            } else {
                throw std::runtime_error("power-cut journal line not understood");
            }
            note("undone: " + e[0] + ' ' + e[1] + (e.size() > 2 ? ' ' + e[2] : std::string()));
            ++counts.namesUndone;
        }
    }
    // Clears the images and journal just applied, so the next cut starts from an empty record.
    powerCutReset(stateDir);
    return counts;
}

} // namespace zema::test
