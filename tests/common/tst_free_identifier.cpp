// The rule every new row identifier goes through: a taken candidate is passed over, and a
// hundred taken ones are an error rather than a duplicate.
#include "storage/db.h"
#include "storage/free_identifier.h"

#include <QtTest>

using namespace zema;

class TestFreeIdentifier : public QObject {
    Q_OBJECT
private slots:
    void firstFreeCandidate_data();
    void firstFreeCandidate();
};

void TestFreeIdentifier::firstFreeCandidate_data() {
    QTest::addColumn<int>("taken");  // how many of the first candidates are in use
    QTest::addColumn<int>("chosen"); // the candidate returned; -1: DbError
    QTest::addColumn<int>("draws");
    QTest::newRow("free") << 0 << 0 << 1;
    QTest::newRow("taken") << 3 << 3 << 4;
    QTest::newRow("last of the hundred") << 99 << 99 << 100;
    QTest::newRow("exhausted") << 100 << -1 << 100;
    QTest::newRow("exhausted, more in use") << 150 << -1 << 100;
}

void TestFreeIdentifier::firstFreeCandidate() {
    QFETCH(int, taken);
    QFETCH(int, chosen);
    QFETCH(int, draws);
    int drawn = 0;
    const auto draw = [&] { return drawn++; };
    const auto isTaken = [&](int id) { return id < taken; };
    if (chosen < 0) {
        try {
            freeIdentifier(draw, isTaken, "line");
            QFAIL("an identifier was given although every candidate was taken");
        } catch (const DbError& e) {
            QCOMPARE(e.text(), QStringLiteral("SQLite3 error: no free line identifier"));
        }
    } else {
        QCOMPARE(freeIdentifier(draw, isTaken, "line"), chosen);
    }
    QCOMPARE(drawn, draws);
}

QTEST_GUILESS_MAIN(TestFreeIdentifier)
#include "tst_free_identifier.moc"
