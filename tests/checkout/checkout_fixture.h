#pragma once
// Shared pieces of the checkout tests; the sales window stand-in and the row builders are the
// ones of tests/support.
#include "tests/support/fake_sales_window.h"
#include "tests/support/sale_rows.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace zema::test {

// Answers the next message box: records its text and presses its default button.
class MessageBoxWatcher : public QObject {
public:
    MessageBoxWatcher();
    QStringList texts;

private:
    QTimer timer_;
};

} // namespace zema::test
