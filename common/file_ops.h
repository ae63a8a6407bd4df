#pragma once
// The system calls a durable file replacement is made of, behind one seam: shipped programs use
// the real ones; a test build puts a layer under them that can lose what was not yet synced.
#include <sys/types.h>

namespace zema {

class FileOps {
public:
    virtual ~FileOps() = default;
    // Each returns what its system call returns and leaves errno as the call left it.
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int link(const char* from, const char* to);
    virtual int unlink(const char* path);
};

// The ops in force: the real ones unless a test build installed others.
FileOps& fileOps();
// Installs ops for the rest of the process (nullptr: the real ones again). Not thread-safe:
// called at a program's start, before any file is written.
void setFileOps(FileOps* ops);

} // namespace zema
