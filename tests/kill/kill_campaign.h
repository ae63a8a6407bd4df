#pragma once
// The real Zema (its pay-driver build) and the real VerkoIDServices, each in its own process
// against the real store server over TLS, killed with SIGKILL at random moments and started
// again. After every kill the till's files, its settings and the server are audited; at the end
// the till runs on without kills until its ledger has reached the server. One run of the same
// seed makes the same choices (the moments still move with the machine's timing).
#include <QMap>
#include <QString>
#include <QStringList>

namespace zema::test {

struct CampaignOptions {
    int kills = 50;
    quint64 seed = 0;
    bool verbose = false; // one line per kill on standard error
    // Power cuts instead of kills: both programs run over the power-cut model (tests/power), a
    // cut falls at a random write or sync of one of them (or from outside at a random moment),
    // takes both down and throws away what was not durable; then the till starts again.
    bool power = false;
};

struct CampaignCounts {
    int kills = 0, zemaKills = 0, serviceKills = 0, bothKills = 0;
    int audits = 0;
    int salesPaid = 0;           // paid sales in data.db at the end
    int salesOnServer = 0;       // sales the server holds at the end
    int uploads = 0;             // uploads the server took
    int salesLost = 0;           // paid sales that were, at some audit, neither in master.db nor on the server
    int salesDoubled = 0;        // sales with a second sale row, payment or cash flow in a file or on the server
    int snapshotFoldersLeft = 0; // upload snapshots a killed service program left in its temp folder
    int settingsFilesLeft = 0;   // half-written settings files a kill left beside ZEMA.ini
    // Power cuts only.
    int cutsInZema = 0, cutsInService = 0, cutsFromOutside = 0;
    int filesRolledBack = 0, namesUndone = 0; // what the cuts threw away
    int salesSeenPaid = 0;                    // sales whose change dialog the cashier saw
    int salesSeenPaidLost = 0;                // of these, not paid in data.db after a cut
    QMap<QString, int> cutPlaces;             // what the cut fell on ("write data.db-journal")
    QStringList faults;                       // every other broken rule, one line each
    bool ok() const { return salesLost == 0 && salesDoubled == 0 && salesSeenPaidLost == 0 && faults.isEmpty(); }
};

// Before the application object: tmpfs as TMPDIR unless one is set. A kill loses no written page
// and the power-cut model keeps what a cut would lose itself, so tmpfs shows the same faults as a
// disk and keeps a thousand restarts quick.
void useTmpfsForTemporaryFiles();
// [COUNT] [--seed N] [--verbose] into options, a random seed unless one is given; false, with the
// usage line printed, on anything else.
bool readCampaignArguments(const QStringList& args, CampaignOptions& options, const char* usage);

// Runs the campaign. Throws std::runtime_error when the set-up fails (server, programs).
CampaignCounts runKillCampaign(const CampaignOptions& options);

} // namespace zema::test
