// Back-off after failed logins: free tries, a doubling wait per user and per address, and
// failures that age out. Time is passed in, so nothing here waits.
#include "login_throttle.h"

#include <QTest>

using store::LoginThrottle;
using namespace std::chrono_literals;

class TestLoginThrottle : public QObject {
    Q_OBJECT
private slots:
    void waitsAfterFreeTries_data();
    void waitsAfterFreeTries();
    void waitEndsAndDoubles();
    void successClearsTheUserOnly();
    void oldFailuresAgeOut();
};

namespace {
const LoginThrottle::Clock::time_point t0 = LoginThrottle::Clock::time_point() + 1000h;
}

void TestLoginThrottle::waitsAfterFreeTries_data() {
    QTest::addColumn<int>("users");     // failures spread over this many user names
    QTest::addColumn<int>("failures");  // from one address
    QTest::addColumn<QString>("asked"); // the user asked about next
    QTest::addColumn<bool>("waits");
    QTest::newRow("4 failures of one user") << 1 << 4 << "u0" << false;
    QTest::newRow("5 failures of one user") << 1 << 5 << "u0" << true;
    QTest::newRow("5 failures, another user asks") << 1 << 5 << "lain" << false;
    QTest::newRow("19 failures over 19 users") << 19 << 19 << "lain" << false;
    QTest::newRow("20 failures over 20 users") << 20 << 20 << "lain" << true;
}

void TestLoginThrottle::waitsAfterFreeTries() {
    QFETCH(int, users);
    QFETCH(int, failures);
    QFETCH(QString, asked);
    QFETCH(bool, waits);
    LoginThrottle th;
    for (int i = 0; i < failures; ++i)
        th.failed(QStringLiteral("u%1").arg(i % users), "10.0.0.5", t0);
    QCOMPARE(th.waitSeconds(asked, "10.0.0.5", t0) > 0, waits);
    // Another address is never held by these failures, unless the user itself is.
    QCOMPARE(th.waitSeconds(asked, "10.0.0.6", t0) > 0, waits && users == 1 && asked == "u0");
}

void TestLoginThrottle::waitEndsAndDoubles() {
    LoginThrottle th;
    for (int i = 0; i < 5; ++i)
        th.failed("kasir", "10.0.0.5", t0);
    QCOMPARE(th.waitSeconds("kasir", "10.0.0.5", t0), qint64(30));
    QCOMPARE(th.waitSeconds("kasir", "10.0.0.5", t0 + 29s), qint64(1));
    QCOMPARE(th.waitSeconds("kasir", "10.0.0.5", t0 + 30s), qint64(0));
    th.failed("kasir", "10.0.0.5", t0 + 30s);
    QCOMPARE(th.waitSeconds("kasir", "10.0.0.5", t0 + 30s), qint64(60));
    for (int i = 0; i < 10; ++i)
        th.failed("kasir", "10.0.0.5", t0 + 30s);
    QCOMPARE(th.waitSeconds("kasir", "10.0.0.5", t0 + 30s), qint64(900)); // the longest wait
}

void TestLoginThrottle::successClearsTheUserOnly() {
    LoginThrottle th;
    for (int i = 0; i < 20; ++i)
        th.failed("kasir", "10.0.0.5", t0);
    th.succeeded("kasir");
    QCOMPARE(th.waitSeconds("kasir", "10.0.0.9", t0), qint64(0));
    QVERIFY(th.waitSeconds("kasir", "10.0.0.5", t0) > 0); // the address still waits
}

void TestLoginThrottle::oldFailuresAgeOut() {
    LoginThrottle th;
    for (int i = 0; i < 4; ++i)
        th.failed("kasir", "10.0.0.5", t0);
    // Four failures an hour ago and one now are not five in a row.
    th.failed("kasir", "10.0.0.5", t0 + 1h);
    QCOMPARE(th.waitSeconds("kasir", "10.0.0.5", t0 + 1h), qint64(0));
}

QTEST_GUILESS_MAIN(TestLoginThrottle)
#include "tst_login_throttle.moc"
