#pragma once
// Small writers cut at every op in turn over the power-cut model: the settings writer, and
// SQLite commits to one file and to two attached files, at synchronous FULL (what the programs
// run) and NORMAL. They show with cases what is otherwise a claim: which writes survive a cut.
#include <QString>
#include <QStringList>
#include <vector>

namespace zema::test {

struct PowerCase {
    QString name;
    QString mode;        // the zema_power_case mode
    QString synchronous; // "FULL" or "NORMAL" (SQLite cases)
    enum class Expect { NoLoss, SomeLoss, Either } expect;
};

struct PowerCaseCounts {
    PowerCase what;
    int cuts = 0;       // cut points tried (every op of the run)
    int lost = 0;       // cuts after which a write reported done was gone
    int broken = 0;     // cuts after which a file was unreadable, half written or the two files disagreed
    QStringList faults; // first few, one line each
    // The expectation held: no loss where none may be, some where the case shows a weakness.
    bool ok() const;
};

const std::vector<PowerCase>& powerCases();
// Runs every case in a temporary folder; verbose: a line per cut on standard error.
std::vector<PowerCaseCounts> runPowerCases(bool verbose);

} // namespace zema::test
