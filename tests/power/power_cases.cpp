/*
 * Drives each power case by running the zema_power_case writer once per cut point, passing the cut
 * point through the environment, then judging what a real cut would leave. prepare builds a fresh
 * folder: a settings file carrying a token, or two databases each with an empty table t.
 * runPowerCases starts the child with cutAt = 1, 2, ... and reads the last "DONE n" it printed.
 * powerCutRestore rolls contents and names back to their last sync, and check compares what
 * survived against n. Per case it counts cuts, losses and broken outcomes, which
 * PowerCaseCounts::ok tests against the case's expectation.
 */
#include "power_cases.h"

#include "power_cut.h"

#include "storage/db.h"
#include "storage/settings.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

namespace zema::test {

namespace {

// Passed to the writer as ROUNDS, so a run reports at most three DONE lines.
constexpr int kRounds = 3; // the first write of each kind and two after it
const QString kToken = QStringLiteral("token-of-the-till");

// Returns the first row of SQLite's integrity check, which reads "ok" when nothing is wrong, or an
// empty string when no row comes back; check treats anything but "ok" as broken.
QString integrityOf(Database& db) {
    Statement st = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    return st.step() ? st.columnText(0) : QString();
}

// Wipes and recreates the folder so every cut starts from the same files. Settings cases get a
// ZEMA.ini holding only the scrambled token, which check later requires unchanged. Database cases
// get both cases.db and cases2.db, even for one-file, each in the journal mode
// Database::journalMode gives and with an empty table t.
void prepare(const QString& folder, const PowerCase& c) {
    QDir dir(folder);
    dir.removeRecursively();
    QDir().mkpath(folder);
    if (c.mode.startsWith(QStringLiteral("settings"))) {
        Settings(dir.filePath("ZEMA.ini")).setScrambled(key::token, kToken);
        return;
    }
    for (const char* file : {"cases.db", "cases2.db"}) {
        Database db(dir.filePath(QLatin1String(file)));
        db.exec(QStringLiteral("PRAGMA journal_mode = ") + Database::journalMode());
        db.exec(QStringLiteral("CREATE TABLE t (n INTEGER)"));
    }
}

// What the folder holds after the cut, against the last write reported done: "" when sound.
struct Verdict {
    // Set when the folder holds fewer writes than the child reported done.
    bool lost = false;
    // Each later finding overwrites an earlier one, so only the last problem is kept.
    QString broken;
};

// A cut falls before an op completes, so a write can land without its DONE line having been
// printed. A found count of done or done + 1 is therefore sound, below done is a loss, and above
// done + 1 is broken. With done = 2: finding 3 is sound, because the third write finished before
// the cut; finding 1 is lost; finding 4 is broken.
Verdict check(const QString& folder, const PowerCase& c, int done) {
    Verdict v;
    QDir dir(folder);
    auto judge = [&](int found, const QString& file) {
        if (found < done) v.lost = true;
        if (found > done + 1) v.broken = file + QStringLiteral(" holds %1 after %2 writes").arg(found).arg(done);
    };
    if (c.mode.startsWith(QStringLiteral("settings"))) {
        QFile f(dir.filePath("ZEMA.ini"));
        // A missing or unreadable ZEMA.ini counts as broken rather than lost, and no count is
        // judged.
        if (!f.open(QIODevice::ReadOnly)) {
            v.broken = QStringLiteral("ZEMA.ini cannot be read");
            return v;
        }
        const Settings s(dir.filePath("ZEMA.ini"));
        if (s.scrambled(key::token) != kToken) v.broken = QStringLiteral("ZEMA.ini lost the token");
        // A missing power_count reads as 0, so a cut before the first write, with done = 0, is
        // sound.
        judge(s.integer(QStringLiteral("power_count"), 0), QStringLiteral("ZEMA.ini"));
        return v;
    }
    // Opening through the real VFS rolls a hot journal back, as the next start would.
    int counts[2] = {0, 0};
    const bool two = c.mode == QStringLiteral("two-files");
    // In one-file mode only cases.db is opened and judged.
    for (int i = 0; i < (two ? 2 : 1); ++i) {
        const QString file = QLatin1String(i == 0 ? "cases.db" : "cases2.db");
        Database db(dir.filePath(file));
        if (const QString ok = integrityOf(db); ok != QStringLiteral("ok")) v.broken = file + QStringLiteral(": ") + ok;
        Statement st = db.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(MAX(n), 0) FROM t"));
        st.step();
        counts[i] = int(st.columnInt(0));
        // The writer inserts 1, 2, 3 in order, so a table holding rows 1..k has COUNT = MAX = k,
        // and an empty one gives 0 and 0 through COALESCE. Two rows with a maximum of 3 mean a row
        // is missing in between.
        if (st.columnInt(1) != counts[i]) v.broken = file + QStringLiteral(" has gaps");
        judge(counts[i], file);
    }
    // Both inserts sit in one transaction, so the two files must hold equal row counts whatever
    // the cut.
    if (two && counts[0] != counts[1])
        v.broken = QStringLiteral("cases.db holds %1 rows, cases2.db %2: not one commit").arg(counts[0]).arg(counts[1]);
    return v;
}

} // namespace

// A case fails outright if any cut left a broken file or if no cut was made at all. Otherwise
// NoLoss needs zero lost cuts, SomeLoss needs at least one lost cut to show the weakness, and
// Either accepts any count.
bool PowerCaseCounts::ok() const {
    if (broken > 0 || cuts == 0) return false;
    switch (what.expect) {
    case PowerCase::Expect::NoLoss: return lost == 0;
    case PowerCase::Expect::SomeLoss: return lost > 0;
    case PowerCase::Expect::Either: return true;
    }
    return false;
}

const std::vector<PowerCase>& powerCases() {
    using E = PowerCase::Expect;
    static const std::vector<PowerCase> cases = {
        {QStringLiteral("settings write"), QStringLiteral("settings"), QStringLiteral("FULL"), E::NoLoss},
        // The earlier writer: data synced, the rename never made durable.
        {QStringLiteral("settings write without the folder sync"), QStringLiteral("settings-unsynced-folder"),
         QStringLiteral("FULL"), E::SomeLoss},
        {QStringLiteral("commit to one file, synchronous FULL"), QStringLiteral("one-file"), QStringLiteral("FULL"),
         E::NoLoss},
        // TRUNCATE mode: NORMAL does not sync the emptied journal, which comes back and rolls back.
        {QStringLiteral("commit to one file, synchronous NORMAL"), QStringLiteral("one-file"), QStringLiteral("NORMAL"),
         E::SomeLoss},
        {QStringLiteral("commit to two attached files, synchronous FULL"), QStringLiteral("two-files"),
         QStringLiteral("FULL"), E::NoLoss},
        {QStringLiteral("commit to two attached files, synchronous NORMAL"), QStringLiteral("two-files"),
         QStringLiteral("NORMAL"), E::Either},
    };
    return cases;
}

// For each case it reruns the writer from a fresh folder, moving the cut one op later each time,
// until a run exits 0. Any exit other than kCutExitCode, or a run lasting over a minute, aborts
// the whole campaign with an exception.
std::vector<PowerCaseCounts> runPowerCases(bool verbose) {
    QTemporaryDir root;
    if (!root.isValid()) throw std::runtime_error("no temporary folder");
    const QString folder = root.filePath("till"), state = root.filePath("power");
    std::vector<PowerCaseCounts> all;
    for (const PowerCase& c : powerCases()) {
        PowerCaseCounts counts{c};
        // Every op of the run in turn, until a run ends before its cut point.
        for (int cutAt = 1; cutAt < 1000; ++cutAt) {
            prepare(folder, c);
            // Clearing the state before each start keeps the previous cut's images, journal, pid
            // list and off file out of this run.
            powerCutReset(state);
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("ZEMA_POWER_DIR", state);
            env.insert("ZEMA_POWER_FOLDER", folder);
            env.insert("ZEMA_POWER_NAME", "case");
            env.insert("ZEMA_POWER_CUT_AT", QString::number(cutAt));
            env.insert("ZEMA_POWER_SYNCHRONOUS", c.synchronous);
            p.setProcessEnvironment(env);
            // The writer resolves ZEMA.ini and cases.db against its working folder, which must be
            // the tracked folder named in ZEMA_POWER_FOLDER.
            p.setWorkingDirectory(folder);
            p.start(QString(binaryDir()) + QStringLiteral("/tests/power/zema_power_case"),
                    {c.mode, QString::number(kRounds)});
            if (!p.waitForFinished(60000)) throw std::runtime_error("a power-cut case did not end");
            int done = 0;
            // The last DONE line wins, giving the highest round reported before the cut; with
            // none, done stays 0.
            for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
                if (line.startsWith("DONE ")) done = line.mid(5).toInt();
            // Exit 0 means every round finished without reaching cutAt, so each op has been cut
            // once; this run is not counted.
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) break; // past the last op
            if (p.exitCode() != kCutExitCode)
                throw std::runtime_error("power-cut case " + c.mode.toStdString() +
                                         " failed: " + p.readAllStandardError().toStdString());
            // Read before the restore, because powerCutRestore resets the state folder and removes
            // the off file holding this description.
            const QString where = powerCutDescription(state);
            powerCutRestore(state, folder);
            const Verdict v = check(folder, c, done);
            ++counts.cuts;
            if (v.lost) ++counts.lost;
            if (!v.broken.isEmpty()) ++counts.broken;
            // When both happen, a lost write is reported instead of the broken file.
            const QString line = QStringLiteral("%1, %2 after %3 writes: %4")
                                     .arg(c.name, where)
                                     .arg(done)
                                     .arg(v.lost                ? QStringLiteral("a write lost")
                                          : !v.broken.isEmpty() ? v.broken
                                                                : QStringLiteral("sound"));
            // Only the first five failing lines are kept per case.
            if ((v.lost || !v.broken.isEmpty()) && counts.faults.size() < 5) counts.faults << line;
            if (verbose) std::fprintf(stderr, "%s\n", qPrintable(line));
        }
        all.push_back(counts);
    }
    return all;
}

} // namespace zema::test
