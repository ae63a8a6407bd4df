/*
 * Forwards each operation straight to its system call. A process-wide pointer holds the ops in
 * force: fileOps returns it and setFileOps replaces it.
 */
#include "file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace zema {

int FileOps::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileOps::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileOps::fsync(int fd) { return ::fsync(fd); }
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::link(const char* from, const char* to) { return ::link(from, to); }
int FileOps::unlink(const char* path) { return ::unlink(path); }

namespace {
FileOps realOps;
FileOps* current = &realOps;
} // namespace

FileOps& fileOps() { return *current; }
// A null pointer falls back to the real ops, so current is never null.
void setFileOps(FileOps* ops) { current = ops ? ops : &realOps; }

} // namespace zema
