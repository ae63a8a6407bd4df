// Scale labels: the reading rule as a table, the line figures, and scans of labels through the
// sales window into data.db.
#include "register_fixture.h"

#include "register/pricing.h"
#include "register/receipt_print.h"
#include "register/scale_label.h"
#include "register/ui/form_main.h"
#include "register/ui/windows.h"

#include "common/helpers.h"
#include "storage/settings.h"
#include "tests/support/test_support.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace zema;
using namespace zema::test;

namespace {

// Fixed moment the scan test pins its clock to, so the window's output does not depend on the real
// time of the run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 7, 3));

// Builds a reading rule from a prefix text such as "20-29", "20–29" or "21, 28". Item digits
// default to five and the value kind to a printed price, the setting most table rows use.
scale::Rule rule(const QString& prefixes, int itemDigits = 5, scale::Value value = scale::Value::Price) {
    scale::Rule r;
    r.prefixes = scale::parsePrefixes(prefixes);
    r.itemDigits = itemDigits;
    r.value = value;
    return r;
}

// The line total as the recompute computes it.
double lineTotal(const scale::LineFigures& f) {
    // Feeds the label line's amount, sale price and money discount to the same pricing routine,
    // with the two other figures at zero, so the tests compare what a stored line would total.
    return pricing::lineValues({f.amount, 0, 0, f.salePrice, "MONEY", f.discountMoney}).saleTotal;
}

} // namespace

class TestScaleLabels : public QObject {
    Q_OBJECT
private slots:
    void readLabel_data();
    void readLabel();
    void priceLine_data();
    void priceLine();
    void priceLineExactOverRange();
    void quantityShown_data();
    void quantityShown();
    void scanInWindow_data();
    void scanInWindow();
};

// Each row gives the prefix text, the item-code width and a 13-digit code. A label splits as
// prefix, item code, value and check digit: "2000123123509" under "20-29" with five item digits
// reads prefix 20, item 00123, value 12350 and check digit 9.
void TestScaleLabels::readLabel_data() {
    QTest::addColumn<QString>("prefixes");
    QTest::addColumn<int>("itemDigits");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("isLabel");
    QTest::addColumn<QString>("item");
    QTest::addColumn<double>("value");

    QTest::newRow("price label, range with en dash")
        << "20\u201329" << 5 << "2000123123509" << true << "00123" << 12350.0;
    QTest::newRow("range with hyphen, upper end") << "20-29" << 5 << "2900123012301" << true << "00123" << 1230.0;
    QTest::newRow("list of single prefixes") << "21, 28" << 5 << "2800123007508" << true << "00123" << 750.0;
    QTest::newRow("prefix outside the list") << "21, 28" << 5 << "2000123123509" << false << "" << 0.0;
    QTest::newRow("prefixes empty: off") << "" << 5 << "2000123123509" << false << "" << 0.0;
    QTest::newRow("wrong check digit") << "20-29" << 5 << "2000123123508" << false << "" << 0.0;
    QTest::newRow("twelve digits") << "20-29" << 5 << "200012312350" << false << "" << 0.0;
    QTest::newRow("letters") << "20-29" << 5 << "20001231235A9" << false << "" << 0.0;
    QTest::newRow("six item digits") << "21" << 6 << "2112345002507" << true << "123450" << 250.0;
    // With a one-digit prefix the same code shifts: item 00012, and value 312350 from the six
    // digits before the check digit.
    QTest::newRow("one-digit prefix") << "2" << 5 << "2000123123509" << true << "00012" << 312350.0;
    // Two prefix digits, ten item digits and the check digit fill all 13, leaving no value digits,
    // so the code is refused.
    QTest::newRow("no digit left for the value") << "20" << 10 << "2000123123509" << false << "" << 0.0;
    QTest::newRow("ordinary product code") << "20-29" << 5 << "8990000000013" << false << "" << 0.0;
    // "2-29" joins ends of one and two digits. The rule gets no prefix from it, and the code reads
    // as no label.
    QTest::newRow("ends of unequal length ignored") << "2-29" << 5 << "2000123123509" << false << "" << 0.0;
}

void TestScaleLabels::readLabel() {
    QFETCH(QString, prefixes);
    QFETCH(int, itemDigits);
    QFETCH(QString, code);
    QFETCH(bool, isLabel);
    // Only the prefixes and the item width vary here; the value kind stays the price default.
    const std::optional<scale::Label> label = scale::readLabel(code, rule(prefixes, itemDigits));
    QCOMPARE(label.has_value(), isLabel);
    // Rows without a label carry an empty item and a zero value, which are never compared.
    if (!label) return;
    QTEST(label->itemCode, "item");
    QTEST(label->value, "value");
}

// Rows give a printed price, the product's unit price and the amount the label line must get: the
// quotient rounded to three decimals. For example, 10000 / 33000 is 0.30303..., kept as 0.303.
void TestScaleLabels::priceLine_data() {
    QTest::addColumn<double>("printed");
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<double>("amount");

    QTest::newRow("exact quotient keeps the unit price") << 12350.0 << 25000.0 << 0.494;
    QTest::newRow("three decimals, rounded") << 10000.0 << 33000.0 << 0.303;
    QTest::newRow("rounded up") << 999.0 << 1500.0 << 0.666;
    QTest::newRow("above one unit") << 37500.0 << 25000.0 << 1.5;
    // 5 / 100000 is 0.00005, yet the amount is 0.001, the smallest amount three decimals allow.
    QTest::newRow("price far below a thousandth") << 5.0 << 100000.0 << 0.001;
    // With a zero unit price there is no quotient, so the line takes one unit and its total must
    // still be the printed price.
    QTest::newRow("no unit price: one unit") << 4200.0 << 0.0 << 1.0;
    // 65276 / 1000 gives 65.276, but that amount times 1000 need not equal 65276 exactly in
    // binary. A discount below 0.001 makes up the difference.
    QTest::newRow("no exact unit price: a hair of discount") << 65276.0 << 1000.0 << 65.276;
}

void TestScaleLabels::priceLine() {
    QFETCH(double, printed);
    QFETCH(double, unitPrice);
    const scale::LineFigures f = scale::priceLabelLine(printed, unitPrice);
    QTEST(f.amount, "amount");
    // The recompute's line total is the printed price, to the last binary digit.
    QCOMPARE(lineTotal(f), printed);
    // Only when amount times unit price lands exactly on the printed price must the sale price
    // stay the unit price. Otherwise it may move, as the 33.003 on the 0.303 line's receipt shows.
    if (f.amount * unitPrice == printed) QCOMPARE(f.salePrice, unitPrice);
    QVERIFY(f.discountMoney < 0.001);
}

void TestScaleLabels::priceLineExactOverRange() {
    // Every price a five-digit label can print, against unit prices shops use.
    int missed = 0;
    // Six unit prices times 14 286 printed prices (1, 8, 15, ... 99 996) make 85 716 lines.
    // Counting failures, instead of comparing each line, keeps the report to one number.
    for (double unit : {1000.0, 2750.0, 12500.0, 33000.0, 89900.0, 149999.0})
        for (int printed = 1; printed <= 99999; printed += 7)
            if (const scale::LineFigures f = scale::priceLabelLine(printed, unit);
                lineTotal(f) != printed || !(f.discountMoney < 0.001))
                ++missed;
    QCOMPARE(missed, 0);
}

void TestScaleLabels::quantityShown_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << 2.0 << "2";
    QTest::newRow("two decimals as before") << 1.5 << "1,50";
    QTest::newRow("three decimals") << 0.494 << "0,494";
    QTest::newRow("third decimal zero") << 1.25 << "1,25";
    QTest::newRow("grouped") << 1234.567 << "1.234,567";
}

void TestScaleLabels::quantityShown() {
    QFETCH(double, value);
    QTEST(formatQuantity(value), "shown");
}

// Each row sets the prefix and value-kind settings (empty means left unwritten) and scans codes
// into the sales window. It then reads back the cart lines, the barcode field's hint and the
// customer display.
void TestScaleLabels::scanInWindow_data() {
    QTest::addColumn<QString>("prefixes");
    QTest::addColumn<QString>("valueKind");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("amounts"); // "Jumlah" column
    QTest::addColumn<QStringList>("totals");  // "Total" column
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("display"); // the last scan's pole display text

    // Under "20-29" this label reads item 00123 and printed price 12350. At the product's 25000 a
    // unit, that gives 0,494.
    const QString bananas = "2000123123509"; // 00123 at 12 350
    QTest::newRow("price label") << "20-29"
                                 << "PRICE" << QStringList{bananas} << QStringList{"0,494"} << QStringList{"12.350"}
                                 << "2000123123509"
                                 << "Pisang|0,494 = Rp 12.350,-";
    // No value kind is written here, and the label still reads as a price: 10000 over 33000,
    // rounded to 0,303.
    QTest::newRow("price label, quotient rounded")
        << "20-29"
        << "" << QStringList{"2000777100000"} << QStringList{"0,303"} << QStringList{"10.000"} << "2000777100000"
        << "Daging Sapi|0,303 = Rp 10.000,-";
    // A weight label's value is in thousandths of a unit: 01500 gives 1,50, and 1.5 × 25000 makes
    // 37.500.
    QTest::newRow("weight label") << "21"
                                  << "WEIGHT" << QStringList{"2100123015009"} << QStringList{"1,50"}
                                  << QStringList{"37.500"} << "2100123015009"
                                  << "Pisang|1,50 = Rp 37.500,-";
    // Scanning the same label twice adds a second line rather than raising the first line's
    // amount.
    QTest::newRow("two labels are two lines")
        << "20-29"
        << "PRICE" << QStringList{bananas, bananas} << QStringList{"0,494", "0,494"} << QStringList{"12.350", "12.350"}
        << bananas << "Pisang|0,494 = Rp 12.350,-";
    // The two plain scans of 00123 join into one line with amount 2 and total 50.000, kept apart
    // from the label line. The display then shows the unit price.
    QTest::newRow("item code after a label: a line of its own")
        << "20-29"
        << "PRICE" << QStringList{bananas, "00123", "00123"} << QStringList{"0,494", "2"}
        << QStringList{"12.350", "50.000"} << "00123"
        << "Pisang|Rp 25.000,-";
    QTest::newRow("wrong check digit") << "20-29"
                                       << "PRICE" << QStringList{"2000123123508"} << QStringList{} << QStringList{}
                                       << "Produk 2000123123508 tidak ditemukan"
                                       << "";
    QTest::newRow("unknown item") << "20-29"
                                  << "PRICE" << QStringList{"2000999005008"} << QStringList{} << QStringList{}
                                  << "Produk 2000999005008 tidak ditemukan"
                                  << "";
    QTest::newRow("prefixes not set: off")
        << ""
        << "PRICE" << QStringList{bananas} << QStringList{} << QStringList{} << "Produk 2000123123509 tidak ditemukan"
        << "";
    // A product stored under the label's full code is found before the label is read, so the line
    // is that product at one unit.
    QTest::newRow("a product with the label's code wins")
        << "20-29"
        << "PRICE" << QStringList{"2500123009990"} << QStringList{"1"} << QStringList{"7.000"} << "2500123009990"
        << "Kemasan Pisang|Rp 7.000,-";
}

void TestScaleLabels::scanInWindow() {
    QFETCH(QString, prefixes);
    QFETCH(QString, valueKind);
    QFETCH(QStringList, codes);
    TillFixture fx;
    FixedClock clock(kNow);
    fx.logIn(demoLoginRecord(), "TOKEN-1", "1700000000");
    {
        // The handle lives only inside these braces, so it is closed before the window opens. One
        // of the three products is stored under a full label code, for the last row.
        Database db = fx.data();
        insertProduct(db, "PRD-PISANG", "00123", "Pisang", 25000);
        insertProduct(db, "PRD-SAPI", "00777", "Daging Sapi", 33000);
        insertProduct(db, "PRD-KEMAS", "2500123009990", "Kemasan Pisang", 7000);
    }
    // Empty row values leave the key unwritten, so the window reads its defaults.
    if (!prefixes.isEmpty()) fx.settings().setText(key::scalePrefixes, prefixes);
    if (!valueKind.isEmpty()) fx.settings().setText(key::scaleValue, valueKind);

    auto form = std::make_unique<Form_Main>();
    createWindows(*form);
    // The service start seam is emptied and the message seam drops its text for this run.
    form->seams().startServiceProgram = {};
    form->seams().sendMessage = [](const QString&) {};
    form->show();
    QLineEdit* e = form->ui.edtBarcode;
    // Each code is typed into the barcode field and confirmed with Return, one scan at a time.
    for (const QString& code : codes) {
        QTest::keyClicks(e, code);
        QTest::keyClick(e, Qt::Key_Return);
    }
    QStringList amounts, totals;
    // Column 4 holds the amount and column 6 the line total, both as displayed text.
    for (int i = 0; i < form->ui.lvCart->topLevelItemCount(); ++i) {
        amounts << form->ui.lvCart->topLevelItem(i)->text(4);
        totals << form->ui.lvCart->topLevelItem(i)->text(6);
    }
    QTEST(amounts, "amounts");
    QTEST(totals, "totals");
    QTEST(e->placeholderText(), "hint");
    QFETCH(QString, display);
    // Rows with an empty display text skip this check, as a refused scan leaves nothing to
    // compare.
    if (!display.isEmpty()) QCOMPARE(form->displayLine1() + "|" + form->displayLine2(), display);

    // A price label's line stores the printed price as its total, exactly, for the ledger.
    Database db = fx.data();
    QCOMPARE(countRows(db, "table_cart", "cart_detail IS NULL"), 0); // ordinary lines keep ""
    // Only the "quotient rounded" row scans item 00777. For the other rows step() finds no row,
    // and the checks below are skipped.
    Statement st = db.prepare("SELECT cart_sale_total, cart_amount, cart_detail FROM table_cart WHERE "
                              "cart_product_code = '00777' AND cart_group = 'TRS'");
    if (st.step()) {
        QCOMPARE(st.columnDouble(0), 10000.0);
        QCOMPARE(st.columnDouble(1), 0.303);
        QCOMPARE(st.columnText(2), scale::kLineDetail);
        // The receipt shows the three decimals and the printed price.
        const std::optional<QStringList> receipt = receiptLinesOf(form->state(), 32);
        QVERIFY(receipt);
        QVERIFY2(receipt->contains("0,303 PCS X 33.003........10.000"), qPrintable(receipt->join("|")));
    }
    // Destroys the window before st and db go out of scope.
    form.reset();
}

QTEST_MAIN(TestScaleLabels)
#include "tst_scale_labels.moc"
