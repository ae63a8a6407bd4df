// The dialogs' shared steps: the show step and Enter on a field pressing a button.
#include "common/reported.h"
#include "widgets/dialog_steps.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <stdexcept>

using namespace zema;

class TestDialogSteps : public QObject {
    Q_OBJECT
private slots:
    void showStepAtEachShow();
    void showStepErrorReported();
    void enterClicks_data();
    void enterClicks();
};

// runOnShow only registers the step: it runs at each show, not at registration and not at hide, so
// steps goes 0, then 1 after the first show, stays 1 after hide, and reaches 2 after the second
// show.
void TestDialogSteps::showStepAtEachShow() {
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    int steps = 0;
    runOnShow(&dialog, [&] {
        ++steps;
        field->setText(QStringLiteral("filled")); // what a FormShow does: fill the fields again
    });
    QCOMPARE(steps, 0);
    dialog.show();
    QCOMPARE(steps, 1);
    QCOMPARE(field->text(), QString("filled"));
    // Text typed between two shows is overwritten, because the step runs again at the next show
    // and fills the field anew.
    field->setText(QStringLiteral("typed"));
    dialog.hide();
    QCOMPARE(steps, 1);
    dialog.show();
    QCOMPARE(steps, 2);
    QCOMPARE(field->text(), QString("filled"));
}

void TestDialogSteps::showStepErrorReported() {
    QStringList reports;
    // The reporter captures the local list by reference, so it is cleared again right after the
    // show, before reports goes out of scope.
    setErrorReporter([&](const QString& text) { reports << text; });
    QDialog dialog;
    // The step throws out of the show; dialog.show() must return normally, and the text reaches
    // the reporter instead.
    runOnShow(&dialog, [] { throw std::runtime_error("SQLite3 error: no such table: product"); });
    dialog.show();
    setErrorReporter({});
    // The failed step is reported, and the dialog stands as it would after any step.
    QCOMPARE(reports, QStringList{"SQLite3 error: no such table: product"});
    QVERIFY(dialog.isVisible());
}

// Each row gives the key pressed, the index of the field it goes to, how many clicks of save it
// must cause, and the text left in that field.
void TestDialogSteps::enterClicks_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("field"); // 0 or 1: both are watched; 2 is not
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("text");
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << 1 << "";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 1 << 1 << "";
    // A key other than Return or Enter must not click and must still be typed into the field.
    QTest::newRow("a letter reaches the field") << int(Qt::Key_A) << 0 << 0 << "a";
    QTest::newRow("Return in another field") << int(Qt::Key_Return) << 2 << 0 << "";
}

void TestDialogSteps::enterClicks() {
    QFETCH(int, key);
    QFETCH(int, field);
    QFETCH(int, clicks);
    QFETCH(QString, text);
    QDialog dialog;
    QLineEdit* fields[] = {new QLineEdit(&dialog), new QLineEdit(&dialog), new QLineEdit(&dialog)};
    auto* save = new QPushButton(QStringLiteral("SIMPAN"), &dialog);
    // A QPushButton in a QDialog is auto-default, so the dialog's own Enter handling could press
    // it; turning that off leaves clickOnEnter as the only way to click, which the 0-click row for
    // fields[2] depends on.
    save->setAutoDefault(false);
    int clicked = 0;
    connect(save, &QPushButton::clicked, [&] { ++clicked; });
    // Only the first two fields are watched; fields[2] is left out for the last row.
    clickOnEnter({fields[0], fields[1]}, save);
    QTest::keyClick(fields[field], Qt::Key(key), Qt::NoModifier);
    QCOMPARE(clicked, clicks);
    QCOMPARE(fields[field]->text(), text);
}

QTEST_MAIN(TestDialogSteps)
#include "tst_dialog_steps.moc"
