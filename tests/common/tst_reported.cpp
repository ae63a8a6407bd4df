// Handlers that report their own errors instead of throwing them through Qt's frames.
#include "common/named_timer.h"
#include "common/reported.h"

#include <QtTest>
#include <stdexcept>

using namespace zema;

namespace {

// Its signal carries two arguments; the handlers connected to it take only the leading int or
// nothing, which the later checks rely on.
class Source : public QObject {
    Q_OBJECT
signals:
    void fired(int number, const QString& text);
};

// take records every number before throwing for negatives, and tick counts before always throwing,
// so the lists show a handler ran even when it failed.
class Target : public QObject {
public:
    void take(int number) {
        taken << number;
        if (number < 0) throw std::runtime_error("negative");
    }
    void tick() {
        ++ticks;
        throw std::runtime_error("SQLite3 error: database is locked");
    }
    QList<int> taken;
    int ticks = 0;
};

// Selects which kind of value the slot in slotErrorReported throws.
enum class Throw { Nothing, StdError, Other };

} // namespace

class TestReported : public QObject {
    Q_OBJECT
private slots:
    // init runs before each test slot: it empties the collected reports and routes every report
    // into them, and cleanup removes the reporter again because it captures this.
    void init() {
        reports_.clear();
        setErrorReporter([this](const QString& text) { reports_ << text; });
    }
    void cleanup() { setErrorReporter({}); }
    void slotErrorReported_data();
    void slotErrorReported();
    void memberTakesLeadingArguments();
    void timerHandlerReported();
    void failingReporterContained();

private:
    QStringList reports_;
};

void TestReported::slotErrorReported_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("reports");
    QTest::newRow("no error") << int(Throw::Nothing) << QStringList();
    QTest::newRow("std::exception: its text") << int(Throw::StdError) << QStringList{"SQLite3 error: disk I/O error"};
    QTest::newRow("anything else") << int(Throw::Other) << QStringList{"Unknown error"};
}

// A std::exception is reported by its what() text, any other thrown value as "Unknown error", and
// in every case the emit goes on to the receiver connected after it.
void TestReported::slotErrorReported() {
    QFETCH(int, kind);
    QFETCH(QStringList, reports);
    Source source;
    int first = 0;
    QObject::connect(&source, &Source::fired, &source, reported([&](int n) {
        first = n;
        if (kind == int(Throw::StdError)) throw std::runtime_error("SQLite3 error: disk I/O error");
        if (kind == int(Throw::Other)) throw 42;
    }));
    // A receiver connected after the failing one still runs: the emit was not torn down.
    QString later;
    QObject::connect(&source, &Source::fired, &source, [&](int, const QString& text) { later = text; });
    emit source.fired(7, QStringLiteral("after"));
    QCOMPARE(first, 7);
    QCOMPARE(later, QString("after"));
    QCOMPARE(reports_, reports);
}

void TestReported::memberTakesLeadingArguments() {
    Source source;
    Target target;
    // The wrapped member takes only the leading int of the signal; the throw for -1 is reported
    // once and does not stop the emit of 4 that follows.
    QObject::connect(&source, &Source::fired, &target, reported(&target, &Target::take));
    emit source.fired(3, QStringLiteral("x"));
    emit source.fired(-1, QStringLiteral("y"));
    emit source.fired(4, QStringLiteral("z"));
    QCOMPARE(target.taken, QList<int>({3, -1, 4}));
    QCOMPARE(reports_, QStringList{"negative"});
}

void TestReported::timerHandlerReported() {
    Target target;
    QTimer* timer = namedTimer(&target, "tmrTest", 0, true, &Target::tick);
    timer->start();
    // The tick throws on its first run; the report must arrive within 20 s, and ticks shows the
    // handler ran exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(reports_.size(), 1, 20000);
    QCOMPARE(reports_.first(), QString("SQLite3 error: database is locked"));
    QCOMPARE(target.ticks, 1);
    // The event loop went on: the timer can run again.
    timer->start();
    QTRY_COMPARE_WITH_TIMEOUT(target.ticks, 2, 20000);
}

// The reporter itself throws: runReported still returns false for the failed body and true for the
// succeeding one, the reporter's own exception does not escape, and the reporter is not called
// again over its own failure.
void TestReported::failingReporterContained() {
    int calls = 0;
    setErrorReporter([&](const QString&) {
        ++calls;
        throw std::runtime_error("no box");
    });
    QVERIFY(!runReported([] { throw std::runtime_error("first"); }));
    QCOMPARE(calls, 1);
    QVERIFY(runReported([] {}));
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(TestReported)
#include "tst_reported.moc"
