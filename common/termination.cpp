/*
 * Turns SIGTERM, SIGINT and SIGHUP into a handler call on the UI thread: the signal handler writes
 * a byte into a socket pair, and a notifier owned by context drains it and runs the handler.
 */
#include "termination.h"

#include "reported.h"

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zema {

namespace {
int g_pipe[2] = {-1, -1};

// Only a write of one byte: the rest happens on the UI thread.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
}
} // namespace

void onTerminationRequest(QObject* context, std::function<void()> handler) {
    // Only the first call installs anything; a failed socketpair leaves the signals untouched.
    if (g_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char buf[16];
        // The read end is non-blocking, so this loop drains every queued byte and then stops.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        runReported(handler);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace zema
