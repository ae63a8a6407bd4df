#include "error_app.h"

#include "common/reported.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace zema {

namespace {
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}
// Cashiers tab to a button and press Enter. A push button takes Enter only as a dialog's
// default button, so here every focused push button does, without touching what Enter does in
// the fields (their key presses never reach this branch).
class EnterClicksFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible()) return false;
        if (!key->isAutoRepeat()) button->click();
        return true;
    }
};

} // namespace

ErrorApplication::ErrorApplication(int& argc, char** argv) : QApplication(argc, argv) {
    installEventFilter(new EnterClicksFocusedButton(this));
    setErrorReporter(&ErrorApplication::showError);
}

void ErrorApplication::setProgramName(const QString& name) { setApplicationName(name); }

bool ErrorApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    runReported([&] { handled = QApplication::notify(receiver, event); });
    return handled;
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
