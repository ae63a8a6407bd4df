#pragma once
// One private CUPS scheduler and one printer that receives, for a whole test case; each test
// function gets a folder of its own under the scheduler's as TMPDIR, where the spool files go.
// start()/stop() in initTestCase/cleanupTestCase, beginCase()/endCase() in init/cleanup.
#include "tests/support/private_cups.h"

#include <QTemporaryDir>
#include <memory>

namespace zema::test {

class CupsFixture {
public:
    // Empty when the scheduler runs and the receiver listens; otherwise why not.
    QString start();
    void stop();
    // The folder, the printer as the default queue delivering to the receiver, nothing received.
    bool beginCase(const QString& printer);
    void endCase();
    // The test function's own folder, TMPDIR while it runs.
    QString caseFolder() const { return temp_->path(); }
    // The next job r (or the fixture's receiver) receives, waiting up to 30 s; empty when none came.
    static QByteArray nextJob(JobReceiver& r);
    QByteArray nextJob() { return nextJob(*receiver); }

    PrivateCups cups;
    std::unique_ptr<JobReceiver> receiver;

private:
    std::unique_ptr<QTemporaryDir> temp_;
};

} // namespace zema::test
