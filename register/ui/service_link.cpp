/*
 * Joins the sales window to the message channel in both directions. connectServiceChannel makes
 * the window's sendMessage seam send text on the channel. Each received message, wrapped by
 * reported, goes to zylAppReceive, which hands it to ipc::cashierReceive with three callbacks
 * bound to the window.
 */
#include "service_link.h"

#include "form_main.h"

#include "ipc/channel.h"
#include "ipc/messages.h"
#include "ipc/receive.h"

#include "common/reported.h"

#include <QTimer>

namespace zema {

void connectServiceChannel(Form_Main& window, ipc::MessageChannel& channel) {
    // The seam keeps a reference to the channel, so the channel must outlive every use of it;
    // runTill keeps both the channel and the window on its stack.
    window.seams().sendMessage = [&channel](const QString& command) {
        if (command == ipc::command::exit) channel.leave();
        channel.sendText(command);
    };
    QObject::connect(&channel, &ipc::MessageChannel::received, &window,
                     reported([&window](qint64 sender, const QByteArray& buffer, int type) {
                         zylAppReceive(window, sender, buffer, type);
                     }));
}

// The sender handle is unused; only the buffer and its type decide what happens.
void zylAppReceive(Form_Main& window, qint64, const QByteArray& buffer, int bufferType) {
    ipc::cashierReceive(
        buffer, bufferType,
        ipc::CashierReceiver{.settingsRead = [&window] { window.settingsRead(); },
                             .startDownloadTimer = [&window] { window.tmrDelayDownloadDatabase->start(); },
                             .showInfo =
                                 [&window](const QString& text) {
                                     window.setInfoText(text);
                                     // The service program reports an accepted upload
                                     // with a progress text: the count may have gone.
                                     window.unsentRefresh();
                                 }});
}

} // namespace zema
