#pragma once
// A termination request of the system (SIGTERM, SIGINT, SIGHUP: logout, shutdown, kill) reaches
// the program as a call on its UI thread, so it can close the way its window closes.
#include <functional>

class QObject;

namespace zema {

// Installs the handler once per process; it runs on the UI thread while context lives.
void onTerminationRequest(QObject* context, std::function<void()> handler);

} // namespace zema
