/*
 * Catches any exception thrown while an event is delivered and shows its text in a critical "ZEMA"
 * box instead of letting it end the program. A test can install a sink that receives the text in
 * place of the box.
 */
#include "error_app.h"

#include <QMessageBox>
#include <exception>

namespace zema {

namespace {
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}
} // namespace

ErrorApplication::ErrorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ErrorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    // A caught exception makes the event count as not handled.
    return false;
}

void ErrorApplication::showError(const QString& text) {
    if (sink()) {
        sink()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ZEMA"), text, QMessageBox::Ok);
    box.exec();
}

void ErrorApplication::setErrorSinkForTesting(std::function<void(const QString&)> s) { sink() = std::move(s); }

} // namespace zema
