#pragma once
// The sales window on the message channel: its commands go out to the service program, and the
// service program's messages come in as the window's operations.
#include <QByteArray>

namespace zema {

class Form_Main;
namespace ipc {
class MessageChannel;
}

// Sets the window's sendMessage seam and routes received messages to zylAppReceive. An "EXIT"
// first takes this program off the port, so a service program still starting finds it gone.
void connectServiceChannel(Form_Main& window, ipc::MessageChannel& channel);

// "LOGIN" re-reads the settings, "DOWNLOAD" starts tmrDelayDownloadDatabase, a progress record's
// text becomes lblInfo's caption and the unsent-sales count is read again; anything else is
// ignored.
void zylAppReceive(Form_Main& window, qint64 senderHandle, const QByteArray& buffer, int bufferType);

} // namespace zema
