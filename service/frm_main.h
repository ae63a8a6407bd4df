#pragma once
// The service program's frame. The program has no window: this plain object keeps the names,
// state and timers the program's work is organised by, and nothing of it is ever shown.
#include "sync/service_sync.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QTimer;

namespace zema {

namespace ipc {
class MessageChannel;
}

class frmMain : public QObject {
    Q_OBJECT
public:
    // The channel must be joined already; it outlives the frame.
    explicit frmMain(ipc::MessageChannel& channel, QObject* parent = nullptr);
    ~frmMain() override;

    // Token, record, data version, on_change and the pass-allowed flag, in memory only.
    ServiceState& state() { return sync_->state(); }
    // The server work: refresh, change check with its download pass, ledger upload.
    ServiceSync& sync() { return *sync_; }

    QTimer* tmrDelayInit = nullptr;      // 1000 ms, one-shot, running from creation
    QTimer* tmrGetLoginDetail = nullptr; // 60000 ms, repeating, from the start-up steps (the first
                                         // period up to a twelfth longer)
    // Started by the refresh, the change check, the pass and the upload; their handlers are the
    // server work's own.
    QTimer* tmrDelayCheckDataUpdate = nullptr;  // 1000 ms, one-shot
    QTimer* tmrDelayUploadDatabase = nullptr;   // 1000 ms, one-shot
    QTimer* tmrDelayDownloadDatabase = nullptr; // 1000 ms, one-shot
    QTimer* tmrDelayMSGblank = nullptr;         // 2000 ms, one-shot

    // The program's first show: the working databases from the template, then the start-up timer.
    void FormShow();
    // Settings: an empty stored token or record leaves the copy in memory as it was.
    void settingsRead();
    void SettingsWrite();
    void settingsOnUpload(const QString& value);
    void settingsOnChange(const QString& value);
    // A stored software_version above this program's opens the server's update page.
    void checkSoftwareUpdate();

    // The login record refresh: "OK" starts the upload or the change check a second later (as
    // on_change says), "ERROR" sends "LOGIN" after the settings were emptied.
    void getLoginDetail();
    // The change check ("DOWNLOAD" when the server demands a complete download) and the
    // automatic ledger upload.
    void checkDataUpdate();
    void uploadDatabase();

    // A progress record to the cashier program.
    void sendInfo(const QString& name, const QString& text);
    // A command word ("LOGIN", "DOWNLOAD") to the cashier program.
    void sendCommand(const QString& word);
    // The cashier program's messages.
    void zylAppReceive(qint64 senderHandle, const QByteArray& buffer, int bufferType);

    // Ends the program; a pass under way requests no further page.
    void exitApp();
    // A close request of the system: never refused, asks nothing.
    bool FormCloseQuery();
    void FormClose();

    // Timer handlers: a one-shot timer switches itself off first.
    void tmrDelayInitTimer();
    void tmrGetLoginDetailTimer();

    // Tests catch the update page instead of a browser; unset opens it through the desktop.
    static void setUrlOpenerForTesting(std::function<void(const QUrl&)> opener);
    // Tests shorten the refresh interval; the program itself always refreshes every minute.
    void setRefreshIntervalForTesting(int ms);

private:
    ipc::MessageChannel& channel_;
    ServiceSync* sync_;
    int refreshIntervalMs_ = 0; // the refresh timer's own interval, once the start-up steps ran
};

} // namespace zema
