#pragma once
// Everything the service program does with the server, without a window: the login-record
// refresh and what follows it a second later (the change check with its partial download pass,
// or the automatic ledger upload), and the progress texts for the cashier program. The service
// program's frame drives it with its timers and received commands and carries its two signals
// over the message channel.
#include "change_check.h"
#include "download_pass.h"
#include "ledger_upload.h"
#include "login_refresh.h"
#include "service_state.h"

#include <QObject>

class QTimer;

namespace zema {

class ServiceSync : public QObject {
    Q_OBJECT
public:
    explicit ServiceSync(QObject* parent = nullptr);
    // Works on the caller's state (the frame's), so frame and sync see one token, version and
    // pass-allowed flag.
    explicit ServiceSync(ServiceState& state, QObject* parent = nullptr);
    ~ServiceSync() override;

    // One-shot timers, named as in the service program's schedule.
    QTimer* tmrDelayCheckDataUpdate;  // 1000 ms: settingsRead, then checkDataUpdate
    QTimer* tmrDelayUploadDatabase;   // 1000 ms: uploadDatabase
    QTimer* tmrDelayDownloadDatabase; // 1000 ms: the pass dispatcher (owned by the pass)
    QTimer* tmrDelayMSGblank;         // 2000 ms: the progress text " "

    ServiceState& state() { return state_; }
    DownloadPass& pass() { return pass_; }
    ChangeCheck& changeCheck() { return check_; }
    LedgerUpload& upload() { return upload_; }

    void settingsRead() { state_.settingsRead(); }

    // The refresh (10 s time-out). "OK" starts tmrDelayUploadDatabase when on_change was "1",
    // otherwise tmrDelayCheckDataUpdate; "ERROR" empties the login and emits command("LOGIN").
    // The check that a refresh put off for an upload starts (tmrDelayCheckDataUpdate) when the
    // next upload is accepted, unless a check ran meanwhile.
    LoginRefresh::Outcome getLoginDetail();
    // "NEED_DOWNLOAD" emits command("DOWNLOAD"); progress texts of the pass go out as info().
    ChangeCheck::Outcome checkDataUpdate();
    // The automatic upload: on_change must be "1" (as last read), the server reachable,
    // master.db present and no upload running; then on_upload "1" and the transfer starts.
    // Returns whether it started. The end arrives later (uploadEnded).
    bool uploadDatabase();
    // Pass-allowed off: no further page is requested (the command "EXIT", closing).
    void exitApp();

signals:
    // "LOGIN" or "DOWNLOAD", for the cashier program.
    void command(const QString& word);
    // A progress record for the cashier program; name is "MSG".
    void info(const QString& name, const QString& text);
    // The automatic upload has ended (after on_upload and on_change were written).
    void uploadEnded(const zema::LedgerUpload::Result& result);

private:
    void uploadFinished(const LedgerUpload::Result& result);

    ServiceState ownState_;
    ServiceState& state_;
    LoginRefresh refresh_;
    DownloadPass pass_;
    ChangeCheck check_;
    LedgerUpload upload_;
    bool checkAfterUpload_ = false; // the last refresh started an upload instead of the check
};

} // namespace zema
