// The store server's request handling on raw HTTP requests of any bytes: cpp-httplib's request,
// form and multipart reading, then our endpoints (login, master pages, change check, upload
// import). "@TOKEN@" in the input stands for a live token, so the fuzzer gets past the check.
// Checks: nothing crashes, and no request makes the server fail (500): hostile input is refused
// with an answer.
#include "store_fixture.h"

#include "routes.h"

#include <httplib.h>

#include <cstring>

namespace {

class InputStream : public httplib::Stream {
public:
    explicit InputStream(const std::string& in) : in_(in) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, in_.size() - pos_);
        std::memcpy(ptr, in_.data() + pos_, n);
        pos_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        out.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = "127.0.0.1", port = 40000; }
    void get_local_ip_and_port(std::string& ip, int& port) const override { ip = "127.0.0.1", port = 8443; }
    socket_t socket() const override { return INVALID_SOCKET; }
    std::string out;

private:
    const std::string& in_;
    size_t pos_ = 0;
};

class FuzzServer : public httplib::Server {
public:
    std::string answer(const std::string& request) {
        InputStream stream(request);
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
        return stream.out;
    }
};

fuzz::StoreFixture* fixture;
FuzzServer* server;
store::Routes* routes;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fixture = new fuzz::StoreFixture;
    server = new FuzzServer;
    routes = new store::Routes(fixture->store, 50);
    routes->install(*server);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string request(reinterpret_cast<const char*>(data), size);
    const std::string token = fixture->token.toStdString();
    for (size_t at = request.find("@TOKEN@"); at != std::string::npos; at = request.find("@TOKEN@", at + token.size()))
        request.replace(at, 7, token);
    const std::string out = server->answer(request);
    if (out.compare(0, 9, "HTTP/1.1 ") == 0) FUZZ_CHECK(out.compare(9, 3, "500") != 0);
    return 0;
}
