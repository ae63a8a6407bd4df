#pragma once
// Test builds only: a power-cut model under both programs' file writes.
//
// Per file of the till folder the layer keeps what a power cut would leave: a file's content as
// of its last sync, and the folder's names as of the folder's last sync. SQLite writes through a
// VFS over the default one, the settings writer through FileOps. Every write reaches the real
// file at once (the other program reads it, as from the page cache); what a sync did not make
// durable yet is written down, and a cut throws it away:
//   - a file's content goes back to its last sync (an image taken before its first change since);
//   - a name made, removed or renamed since the folder's last sync is undone.
// SQLite asks for the folder sync itself: a journal opened with SQLITE_OPEN_CREATE syncs the
// folder at its first xSync, xDelete with dirSync after the unlink (as the unix VFS does).
//
// The state of the model lives in a folder shared by all processes (ZEMA_POWER_DIR); each process
// counts its writes, truncations, syncs and name changes, and at the Nth (ZEMA_POWER_CUT_AT) the
// power goes off: it is marked in the state folder, every other process of the till is killed and
// this one ends with _exit(kCutExitCode). Nothing is made durable once the power is off. The
// campaign then puts the files back with powerCutRestore once every process has ended.
#include <QString>

namespace zema::test {

inline constexpr int kCutExitCode = 86;

// In a program of a test build, before it opens any file: installs the layer when
// ZEMA_POWER_DIR is set (ZEMA_POWER_FOLDER: the till folder; ZEMA_POWER_CUT_AT: the op to cut
// at; ZEMA_POWER_NAME: how the cut names this program; ZEMA_POWER_SYNCHRONOUS: a level other
// than FULL, for the case that shows why FULL). Does nothing otherwise.
void installPowerCutFromEnvironment();

// The campaign's side.
// A fresh state folder for `folder`: what the folder holds now counts as durable.
void powerCutReset(const QString& stateDir);
// The power goes off now (from outside, when no op hit the cut point): no sync counts any more.
// False when a program's own cut came first.
bool powerOff(const QString& stateDir, const QString& why);
// The cut's description ("<program> op <n>: <what>"), empty while the power is on.
QString powerCutDescription(const QString& stateDir);
struct RestoreCounts {
    int filesRolledBack = 0; // files whose content went back to their last sync
    int namesUndone = 0;     // creations, removals and renames undone
};
// Every process of the till has ended: the till folder becomes what survives the cut, and the
// state starts again from there. Throws std::runtime_error when the state cannot be read.
RestoreCounts powerCutRestore(const QString& stateDir, const QString& folder);

} // namespace zema::test
