#pragma once
// The sales window over a till folder of the test's own at a fixed time: its dialogs open without
// a modal loop, its messages to the service program are kept, the service program never starts.
#include "register/ui/form_main.h"
#include "tests/support/test_support.h"

#include <QStringList>
#include <memory>

class QWidget;

namespace zema::test {

class TillWindow {
public:
    static const QDateTime kNow; // 5 March 2024, 09:07:03

    // The window is made by open(), so that a test can fill the till first.
    explicit TillWindow(int files = TillFixture::All, bool loggedIn = true,
                        const QString& updateTimestamp = QStringLiteral("1700000000"));
    ~TillWindow();
    TillWindow(const TillWindow&) = delete;
    TillWindow& operator=(const TillWindow&) = delete;

    // Shown: each dialog is shown as it opens; Hidden: only its name is kept.
    enum class Dialogs { Shown, Hidden };
    void open(Dialogs dialogs = Dialogs::Shown);
    bool start();

    void press(int key, QWidget* to = nullptr);
    void release(int key, QWidget* to = nullptr);
    // One sample of the keyboard timer, then whatever it scheduled.
    void tick();
    void scan(const QString& code);
    // One column of the cart list, top to bottom.
    QStringList column(int c) const;

    TillFixture fx;
    FixedClock clock;
    std::unique_ptr<Form_Main> form;
    QStringList opened; // dialogs' object names, in order
    QStringList sent;   // messages to the service program
};

} // namespace zema::test
