#pragma once
// Shared by the benchmarks: a shop's catalogue in data.db, percentiles and the goal lines that
// bench/run.sh collects into its summary.
#include "storage/db.h"

#include <QString>
#include <vector>

namespace zema::bench {

// Product codes BRG000000, BRG000001, ...; every tenth product is a package of the three after it.
QString codeOf(int i);
bool isPackage(int i);
void fillProducts(Database& db, int products);

struct Figures {
    double median = 0, p99 = 0;
};
Figures measure(std::vector<double> ms);

// Prints "goal <name>: <measured><unit> (goal <op> <target><unit>) met|missed". `op` is "<", "<="
// or ">=".
void goal(const QString& name, double measured, const char* unit, const char* op, double target);

} // namespace zema::bench
