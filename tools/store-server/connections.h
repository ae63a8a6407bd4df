#pragma once
// Bounds what one client can hold of the server: connections per client address, and the time
// a connection may take to send its request line and headers. Hooked into the TLS handshake,
// where the connection's socket is first seen, and released when the connection ends.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <openssl/ssl.h>
#include <string>
#include <thread>

namespace store {

class ConnectionGuard {
public:
    struct Limits {
        int perAddress = 16;
        std::chrono::seconds headerDeadline{15};
    };

    explicit ConnectionGuard(Limits limits);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // Installs the handshake and release hooks on the server's TLS context.
    void attach(SSL_CTX* ctx);
    // The request line and headers are in: the connection is no longer held to the deadline.
    void requestStarted(const std::string& address, int port);

    // OpenSSL's hook when a connection's TLS state is freed (its socket is closed after that).
    static void onFreeHook(void* parent, void* ptr, CRYPTO_EX_DATA* ad, int idx, long argl, void* argp);

private:
    struct Conn;
    static void onInfo(const SSL* ssl, int where, int ret);
    void admit(SSL* ssl);
    void release(Conn* c);
    void watch();

    Limits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<std::string, int> perAddress_;
    std::map<std::string, Conn*> waitingForHeaders_; // "address port"
    std::thread watchdog_;
};

} // namespace store
