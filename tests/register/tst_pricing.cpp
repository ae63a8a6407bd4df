// Line values and sale totals as numbers.
#include "register/pricing.h"

#include <QtTest>

using namespace zema::pricing;

// Data-driven tests of lineValues, saleTotals and scanDiscountValue; each _data slot fills the
// rows that the slot of the same name reads with QFETCH and QTEST.
class TestPricing : public QObject {
    Q_OBJECT
private slots:
    void line_data();
    void line();
    void sale_data();
    void sale();
    void scanDiscount_data();
    void scanDiscount();
};

void TestPricing::line_data() {
    // The first six columns are the inputs, in the order the LineInput braces in line() take them;
    // the seven after the "expected" comment are the LineValues each row must produce.
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("weight");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    // expected
    QTest::addColumn<double>("saleValue");
    QTest::addColumn<double>("unit");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("baseTotal");
    QTest::addColumn<double>("saleTotal");
    QTest::addColumn<double>("profit");
    QTest::addColumn<double>("lineWeight");

    // Worked case: sale value 3 × 10 000 = 30 000, base total 3 × 7 000 = 21 000, profit 30 000 −
    // 21 000 = 9 000, weight 3 × 250 = 750.
    QTest::newRow("3 units, no discount") << 3.0 << 250.0 << 7000.0 << 10000.0 << "PERCENTAGE" << 0.0 << 30000.0 << 0.0
                                          << 0.0 << 21000.0 << 30000.0 << 9000.0 << 750.0;
    // Ten percent of the unit price 10 000 is 1 000 per unit and 2 000 over two units, so 20 000 −
    // 2 000 = 18 000; with base 0 the profit equals the sale total.
    QTest::newRow("percentage applies to the unit price")
        << 2.0 << 0.0 << 0.0 << 10000.0 << "PERCENTAGE" << 10.0 << 20000.0 << 1000.0 << 2000.0 << 0.0 << 18000.0
        << 18000.0 << 0.0;
    // A MONEY value is the discount of the whole line: 2 000 over 4 units is 500 per unit, and 40
    // 000 − 2 000 = 38 000.
    QTest::newRow("amount is for the whole line") << 4.0 << 0.0 << 0.0 << 10000.0 << "MONEY" << 2000.0 << 40000.0
                                                  << 500.0 << 2000.0 << 0.0 << 38000.0 << 38000.0 << 0.0;
    // An empty type must give exactly the numbers of the MONEY row above.
    QTest::newRow("any other type is an amount") << 4.0 << 0.0 << 0.0 << 10000.0 << "" << 2000.0 << 40000.0 << 500.0
                                                 << 2000.0 << 0.0 << 38000.0 << 38000.0 << 0.0;
    // Lower-case "percentage" is not PERCENTAGE, so 10 counts as an amount: 10 / 2 = 5 per unit,
    // 10 on the line, 20 000 − 10 = 19 990.
    QTest::newRow("type compares exactly") << 2.0 << 0.0 << 0.0 << 10000.0 << "percentage" << 10.0 << 20000.0 << 5.0
                                           << 10.0 << 0.0 << 19990.0 << 19990.0 << 0.0;
    // A negative value counts as no discount, so unit and total are both 0 and the sale total is
    // the full 20 000.
    QTest::newRow("negative discount value ignored") << 2.0 << 0.0 << 0.0 << 10000.0 << "MONEY" << -500.0 << 20000.0
                                                     << 0.0 << 0.0 << 0.0 << 20000.0 << 20000.0 << 0.0;
    // 1.5 × 10 000 = 15 000; 10 % gives 1 000 per unit and 1 500 on the line; base 1.5 × 4 000 = 6
    // 000; profit 13 500 − 6 000 = 7 500.
    QTest::newRow("fractional quantity") << 1.5 << 0.0 << 4000.0 << 10000.0 << "PERCENTAGE" << 10.0 << 15000.0 << 1000.0
                                         << 1500.0 << 6000.0 << 13500.0 << 7500.0 << 0.0;
    // With amount 0 the unit share of the amount is expected as 0 rather than 500 / 0, while the
    // full 500 still comes off the line, giving −500.
    QTest::newRow("quantity 0 with an amount: no division by zero")
        << 0.0 << 0.0 << 0.0 << 10000.0 << "MONEY" << 500.0 << 0.0 << 0.0 << 500.0 << 0.0 << -500.0 << -500.0 << 0.0;
    // A negative quantity gives sale value −10 000; the unit share is 0 and the 500 still comes
    // off: −10 500.
    QTest::newRow("negative quantity with an amount") << -1.0 << 0.0 << 0.0 << 10000.0 << "MONEY" << 500.0 << -10000.0
                                                      << 0.0 << 500.0 << 0.0 << -10500.0 << -10500.0 << 0.0;
    // The discount is not capped at the price: 2 000 − 5 000 = −3 000, and the profit is −3 000 −
    // 3 000 = −6 000.
    QTest::newRow("discount above the price") << 1.0 << 0.0 << 3000.0 << 2000.0 << "MONEY" << 5000.0 << 2000.0 << 5000.0
                                              << 5000.0 << 3000.0 << -3000.0 << -6000.0 << 0.0;
}

// baseTotal and baseValue are both checked against the one "baseTotal" column, so the two fields
// must agree; the last check rejects an infinite or NaN unit discount in any row.
void TestPricing::line() {
    QFETCH(double, amount);
    QFETCH(double, weight);
    QFETCH(double, base);
    QFETCH(double, price);
    QFETCH(QString, type);
    QFETCH(double, value);
    const LineValues v = lineValues({amount, weight, base, price, type, value});
    QTEST(v.saleValue, "saleValue");
    QTEST(v.discountUnit, "unit");
    QTEST(v.discountTotal, "discount");
    QTEST(v.baseTotal, "baseTotal");
    QTEST(v.baseValue, "baseTotal");
    QTEST(v.saleTotal, "saleTotal");
    QTEST(v.profit, "profit");
    QTEST(v.weight, "lineWeight");
    QVERIFY(std::isfinite(v.discountUnit));
}

void TestPricing::sale_data() {
    // The first six columns are the SaleInput fields in brace order; the last four are the totals
    // saleTotals must return.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("discountValue");
    QTest::addColumn<double>("tax");
    QTest::addColumn<double>("shipping");
    QTest::addColumn<double>("cash");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("taxValue");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("change");

    // Value 100 000: a 10 % discount is 10 000, and the 10 % tax is taken of 100 000, not of 90
    // 000, so it is also 10 000. The total is 100 000 − 10 000 + 10 000 + 15 000 = 115 000, and
    // the change is 120 000 − 115 000 = 5 000.
    QTest::newRow("tax is of the value before the discount")
        << 100000.0 << "PERCENTAGE" << 10.0 << 10.0 << 15000.0 << 120000.0 << 10000.0 << 10000.0 << 115000.0 << 5000.0;
    // The change is cash minus total even when nothing was paid: 0 − 95 000.
    QTest::newRow("amount discount, no tax")
        << 100000.0 << "MONEY" << 5000.0 << 0.0 << 0.0 << 0.0 << 5000.0 << 0.0 << 95000.0 << -95000.0;
    QTest::newRow("shipping 0 adds nothing")
        << 50000.0 << "PERCENTAGE" << 0.0 << 0.0 << 0.0 << 50000.0 << 0.0 << 0.0 << 50000.0 << 0.0;
    QTest::newRow("negative shipping adds nothing")
        << 50000.0 << "PERCENTAGE" << 0.0 << 0.0 << -2000.0 << 0.0 << 0.0 << 0.0 << 50000.0 << -50000.0;
    QTest::newRow("negative tax and discount ignored")
        << 50000.0 << "MONEY" << -100.0 << -10.0 << 0.0 << 0.0 << 0.0 << 0.0 << 50000.0 << -50000.0;
    // Eleven percent of 20 000 is 2 200, giving a total of 22 200; paying 20 000 leaves −2 200.
    QTest::newRow("short payment gives a negative change")
        << 20000.0 << "PERCENTAGE" << 0.0 << 11.0 << 0.0 << 20000.0 << 0.0 << 2200.0 << 22200.0 << -2200.0;
    // A zero value makes both the percentage discount and the tax 0, whatever their percent.
    QTest::newRow("empty sale") << 0.0 << "PERCENTAGE" << 10.0 << 10.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestPricing::sale() {
    QFETCH(double, value);
    QFETCH(QString, type);
    QFETCH(double, discountValue);
    QFETCH(double, tax);
    QFETCH(double, shipping);
    QFETCH(double, cash);
    const SaleTotals t = saleTotals({value, type, discountValue, tax, shipping, cash});
    QTEST(t.discount, "discount");
    QTEST(t.tax, "taxValue");
    QTEST(t.total, "total");
    QTEST(t.change, "change");
}

void TestPricing::scanDiscount_data() {
    // n is the line's quantity. An amount is multiplied by it (500 × 3 = 1 500), while a
    // percentage comes back unchanged.
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("n");
    QTest::addColumn<double>("expected");
    QTest::newRow("amount at 2") << "MONEY" << 500.0 << 2.0 << 1000.0;
    QTest::newRow("amount at 3") << "MONEY" << 500.0 << 3.0 << 1500.0;
    QTest::newRow("percentage stays") << "PERCENTAGE" << 10.0 << 3.0 << 10.0;
    // The empty type is treated as an amount: 250 × 4 = 1 000.
    QTest::newRow("unknown type counts as amount") << "" << 250.0 << 4.0 << 1000.0;
}

void TestPricing::scanDiscount() {
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(double, n);
    QTEST(scanDiscountValue(type, value, n), "expected");
}

QTEST_APPLESS_MAIN(TestPricing)
#include "tst_pricing.moc"
