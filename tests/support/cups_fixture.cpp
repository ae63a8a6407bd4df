/*
 * Starts a private CUPS scheduler and a receiver for the whole test case. Each test function then
 * gets a fresh TMPDIR under the scheduler's folder and an empty list of received jobs.
 */
#include "tests/support/cups_fixture.h"

#include <QtTest>

namespace zema::test {

QString CupsFixture::start() {
    const QString why = cups.start();
    if (!why.isEmpty()) return QStringLiteral("private CUPS scheduler: ") + why;
    // The receiver is made only once the scheduler runs; a port of 0 is taken to mean it does not
    // listen.
    receiver = std::make_unique<JobReceiver>();
    if (receiver->port() == 0) return QStringLiteral("the receiving printer does not listen");
    return QString();
}

void CupsFixture::stop() { cups.stop(); }

bool CupsFixture::beginCase(const QString& printer) {
    temp_ = std::make_unique<QTemporaryDir>(cups.folder() + QStringLiteral("/tmp/case-XXXXXX"));
    qputenv("TMPDIR", temp_->path().toUtf8());
    // Clearing the list makes nextJob count jobs from this test function alone.
    receiver->received.clear();
    return cups.addPrinter(printer, receiver->port(), true);
}

void CupsFixture::endCase() {
    qunsetenv("TMPDIR");
    temp_.reset();
}

QByteArray CupsFixture::nextJob(JobReceiver& r) {
    const qsizetype before = r.received.size();
    // The wait sits in a lambda because the QTRY macro returns from its enclosing function on a
    // timeout. Here that only leaves the lambda, so the timeout is still recorded as a failure and
    // nextJob returns an empty array.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(r.received.size(), before + 1, 30000); }();
    return r.received.size() > before ? r.received.at(before) : QByteArray();
}

} // namespace zema::test
