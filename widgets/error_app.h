#pragma once
// The cashier program's application: an error that escapes a handler is shown in a message box
// titled "ZEMA" (its own text, e.g. "SQLite3 error: ...") and the program goes on. Handlers catch
// their own errors (common/reported.h); notify() catches what still gets through.
#include <QApplication>
#include <functional>

namespace zema {

class ErrorApplication : public QApplication {
public:
    // Enter on a focused push button clicks it, in every window of the program. Reported errors
    // go to showError().
    ErrorApplication(int& argc, char** argv);
    // The program's name, and deliberately no display name: the platform would append that to
    // every window caption ("KEMBALI — ZEMA"), and each caption must read exactly as given.
    static void setProgramName(const QString& name);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the text as the program's error box (or hands it to the test hook).
    static void showError(const QString& text);
    // Tests capture the text instead of a box; unset shows the box.
    static void setErrorSinkForTesting(std::function<void(const QString&)> sink);
};

} // namespace zema
