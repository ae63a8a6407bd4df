// The shipping label: its lines, and its bytes through a real CUPS scheduler from the address
// dialog's "PRINT", followed by the cut (the printer's own command on a raw queue, the driver's
// document after the raw job on a queue with a driver).
#include "devices/label_layout.h"
#include "devices/raw_print.h"
#include "register/ui/frm_adjustments.h"
#include "tests/register/register_fixture.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/test_support.h"

#include "widgets/error_app.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace zema;
using namespace zema::test;

namespace {
// The queue each case prepares in init(); print jobs with no printer named go to it.
const QString kPrinter = QStringLiteral("label");

// An unreadable or missing file gives an empty array, which then fails the comparison instead of
// aborting the test.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every line, the last one included, ends in CR LF.
QByteArray crlf(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}
} // namespace

class TestLabelPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void lines_data();
    void lines();
    void printButtonSendsUnsavedFields_data();
    void printButtonSendsUnsavedFields();
    void noDefaultPrinterShown();

private:
    CupsFixture print_;
    QStringList errors_;
};

void TestLabelPrint::initTestCase() {
    // start() returns an empty string on success, otherwise the reason, which QVERIFY2 prints.
    const QString why = print_.start();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    ErrorApplication::setErrorSinkForTesting([this](const QString& e) { errors_ << e; });
}

void TestLabelPrint::cleanupTestCase() {
    // Cleared before stopping, because the sink captures this object.
    ErrorApplication::setErrorSinkForTesting({});
    print_.stop();
}

void TestLabelPrint::init() {
    // Every case starts with beginCase for the label queue, including after noDefaultPrinterShown
    // has removed it.
    QVERIFY(print_.beginCase(kPrinter));
    errors_.clear();
}

void TestLabelPrint::cleanup() { print_.endCase(); }

void TestLabelPrint::lines_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QStringList>("address");
    QTest::addColumn<QStringList>("expected");
    // A blank line, "KEPADA :", the name, the phone only if it is not empty, the five address
    // lines and three blank lines: 1+1+1+5+3 = 11 lines, or 12 with a phone.
    QTest::newRow("no phone: eleven lines")
        << "" << QStringList{"Jl. Mawar 1", "RT 2", "", "Bandung", "40115"}
        << QStringList{"", "KEPADA :", "Ibu Wati", "Jl. Mawar 1", "RT 2", "", "Bandung", "40115", "", "", ""};
    QTest::newRow("phone: twelve lines") << "0812 3456" << QStringList{"Jl. Mawar 1", "", "", "", ""}
                                         << QStringList{"", "KEPADA :", "Ibu Wati", "0812 3456", "Jl. Mawar 1",
                                                        "", "",         "",         "",          "",
                                                        "", ""};
    // Empty address lines are kept, so the count is still eleven.
    QTest::newRow("empty address still five lines")
        << "" << QStringList{"", "", "", "", ""}
        << QStringList{"", "KEPADA :", "Ibu Wati", "", "", "", "", "", "", "", ""};
}

void TestLabelPrint::lines() {
    QFETCH(QString, phone);
    QFETCH(QStringList, address);
    QFETCH(QStringList, expected);
    ShippingLabel l{"Ibu Wati", phone, {}};
    for (int i = 0; i < 5; ++i)
        l.address[size_t(i)] = address.at(i);
    QCOMPARE(labelLines(l), expected);
}

void TestLabelPrint::printButtonSendsUnsavedFields_data() {
    QTest::addColumn<bool>("withDriver");
    QTest::newRow("raw queue: the printer's own cut in the job") << false;
    QTest::newRow("queue with a driver: its empty document after the job") << true;
}

// The label is always followed by a cut.
void TestLabelPrint::printButtonSendsUnsavedFields() {
    QFETCH(bool, withDriver);
    // The queue with a driver exists only in its own row and is removed at the end of that row.
    const QString printer = withDriver ? QStringLiteral("label-driver") : kPrinter;
    if (withDriver)
        QVERIFY(print_.cups.addPrinter(printer, print_.receiver->port(), true, PrivateCups::Queue::WithDriver));
    TillFixture fx;
    SessionState state;
    RecordingHost host;
    SaleOps ops(state, host);
    state.transactionUxidOpen = "TRS-NONE";
    frmShippingAddress dlg(ops);
    dlg.show();
    QCOMPARE(dlg.btnPrint->text(), QString("PRINT"));
    // Typed, not saved: the label prints what the fields show.
    dlg.edtTransactionShippingRealname->setText(QString::fromUtf8("Bu Ré"));
    dlg.edtTransactionShippingPhone->setText("0812");
    dlg.edtTransactionShippingAddress[0]->setText("Jl. Mawar 1");
    dlg.edtTransactionShippingAddress[4]->setText("40115");
    // Jobs from earlier cases stay on the queue, so only the new ones are counted.
    const int jobsBefore = int(print_.cups.jobs(printer).size());
    dlg.btnPrint->click();
    // PRINT leaves the dialog open and saves nothing.
    QVERIFY(dlg.isVisible());
    QCOMPARE(host.renders, 0); // nothing saved, nothing shown again
    QVERIFY(errors_.isEmpty());

    // The spool file sits in the case folder, in a directory named after the user id.
    const QString spool = print_.caseFolder() + QStringLiteral("/zema-spool-%1/print_alamat.txt").arg(::getuid());
    QCOMPARE(labelSpoolPath(), spool);
    const QByteArray expected =
        crlf({"", "KEPADA :", "Bu R\xE9", "0812", "Jl. Mawar 1", "", "", "", "40115", "", "", ""});
    QCOMPARE(fileBytes(spool), expected);
    if (withDriver) {
        // With a driver, the label and the driver's document arrive as two separate receipts.
        QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 2, 30000);
        QCOMPARE(print_.receiver->received.at(0), expected);
        QVERIFY2(print_.receiver->received.at(1).startsWith("%PDF"),
                 print_.receiver->received.at(1).left(16).constData());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 1, 30000);
        // On the raw queue, one receipt holds the label followed directly by four more bytes.
        QCOMPARE(print_.receiver->received.at(0), expected + QByteArray("\x1d\x56\x42\x00", 4));
    }
    const auto jobs = print_.cups.jobs(printer);
    // One new job on the raw queue, two on the queue with a driver.
    QCOMPARE(jobs.size(), jobsBefore + (withDriver ? 2 : 1));
    QCOMPARE(jobs.at(jobsBefore).title, QStringLiteral("ZEMA"));
    if (withDriver) QVERIFY(print_.cups.removePrinter(printer));
}

void TestLabelPrint::noDefaultPrinterShown() {
    // With the label queue removed, no default printer is left.
    QVERIFY(print_.cups.removePrinter(kPrinter));
    TillFixture fx;
    SessionState state;
    RecordingHost host;
    SaleOps ops(state, host);
    frmShippingAddress dlg(ops);
    dlg.show();
    dlg.btnPrint->click();
    // Exactly one error, reported through the sink, while the dialog stays open.
    QCOMPARE(errors_, QStringList{"Printer default tidak ditemukan"});
    QVERIFY(dlg.isVisible());
    // The spool file is still written even though no printer could be found.
    QVERIFY(QFile::exists(labelSpoolPath()));
}

QTEST_MAIN(TestLabelPrint)
#include "tst_label_print.moc"
