/*
 * Limits each client address to a number of concurrent TLS connections, and shuts down any
 * connection that does not finish its request line and headers in time. The TLS info callback
 * admits a connection at handshake start: it hangs a Conn record on the SSL object's ex data and
 * counts that record by address. requestStarted lifts the deadline, a watchdog thread checks
 * deadlines every 250 ms, and OpenSSL's ex-data free hook releases the count and deletes the
 * record when the SSL object is freed. One mutex guards both maps and the stop flag, and the guard
 * must outlive every SSL object it admitted.
 */
#include "connections.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

namespace store {

namespace {
// Registered once, on the first call; the free hook then runs for each SSL object freed, with a
// null pointer where no Conn was set.
int exIndex() {
    static const int index =
        CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL, 0, nullptr, nullptr, nullptr, &ConnectionGuard::onFreeHook);
    return index;
}

bool peerOf(int fd, std::string& address, int& port) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    address = text;
    return true;
}

std::string keyOf(const std::string& address, int port) { return address + ' ' + std::to_string(port); }
} // namespace

struct ConnectionGuard::Conn {
    ConnectionGuard* guard;
    int fd;
    std::string address;
    std::string key;
    std::chrono::steady_clock::time_point deadline;
};

ConnectionGuard::ConnectionGuard(Limits limits) : limits_(limits), watchdog_([this] { watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
}

void ConnectionGuard::attach(SSL_CTX* ctx) {
    // Registers the index and its free hook before the first connection arrives.
    exIndex();
    SSL_CTX_set_app_data(ctx, this);
    SSL_CTX_set_info_callback(ctx, &ConnectionGuard::onInfo);
}

void ConnectionGuard::onInfo(const SSL* ssl, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_START)) return;
    auto* s = const_cast<SSL*>(ssl);
    if (SSL_get_ex_data(s, exIndex())) return; // counted already
    auto* guard = static_cast<ConnectionGuard*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(s)));
    if (guard) guard->admit(s);
}

void ConnectionGuard::onFreeHook(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
    auto* c = static_cast<Conn*>(ptr);
    if (!c) return;
    c->guard->release(c);
    delete c;
}

void ConnectionGuard::admit(SSL* ssl) {
    const int fd = SSL_get_fd(ssl);
    std::string address;
    int port = 0;
    // A socket whose peer is neither IPv4 nor IPv6 is left untracked and unlimited.
    if (fd < 0 || !peerOf(fd, address, port)) return;
    auto* c =
        new Conn{this, fd, address, keyOf(address, port), std::chrono::steady_clock::now() + limits_.headerDeadline};
    std::lock_guard lock(mutex_);
    // The record is attached even when the address is over its limit, so the free hook later
    // undoes the count that this increment added.
    SSL_set_ex_data(ssl, exIndex(), c);
    const int open = ++perAddress_[address];
    if (open > limits_.perAddress) {
        // Ends the handshake at once: the worker goes back to the pool.
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    waitingForHeaders_[c->key] = c;
}

void ConnectionGuard::release(Conn* c) {
    std::lock_guard lock(mutex_);
    auto it = perAddress_.find(c->address);
    // Counts that reach zero are erased, so the map holds only addresses with open connections.
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    auto w = waitingForHeaders_.find(c->key);
    // Removes only this connection's own entry, never one of another Conn with the same key.
    if (w != waitingForHeaders_.end() && w->second == c) waitingForHeaders_.erase(w);
}

void ConnectionGuard::requestStarted(const std::string& address, int port) {
    std::lock_guard lock(mutex_);
    waitingForHeaders_.erase(keyOf(address, port));
}

void ConnectionGuard::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Wakes at least every 250 ms, so a deadline is enforced up to about a quarter second
        // late; a stop wakes it at once.
        wake_.wait_for(lock, std::chrono::milliseconds(250));
        const auto now = std::chrono::steady_clock::now();
        for (auto it = waitingForHeaders_.begin(); it != waitingForHeaders_.end();) {
            if (it->second->deadline > now) {
                ++it;
                continue;
            }
            // The socket is still open: a connection leaves this map before its socket closes.
            ::shutdown(it->second->fd, SHUT_RDWR);
            // Erasing means each socket is shut down only once; the Conn itself stays owned by its
            // SSL object until the free hook.
            it = waitingForHeaders_.erase(it);
        }
    }
}

} // namespace store
