/*
 * Attaches behaviour to dialogs and fields through event filters parented to the watched object,
 * so each filter is deleted along with it. runOnShow runs a step through runReported on every show
 * the program issues, and clickOnEnter turns Return or Enter on a field into a click of the given
 * button and swallows the key.
 */
#include "dialog_steps.h"

#include "common/reported.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>

namespace zema {

namespace {

class ShowStep : public QObject {
public:
    ShowStep(QDialog* dialog, std::function<void()> step) : QObject(dialog), step_(std::move(step)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // A spontaneous show comes from the window system; the program's show() is not one.
        if (event->type() == QEvent::Show && !event->spontaneous()) runReported(step_);
        return false;
    }

private:
    std::function<void()> step_;
};

class EnterClicks : public QObject {
public:
    EnterClicks(QWidget* field, QAbstractButton* button) : QObject(field), button_(button) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        // QPointer goes null when the button is destroyed first, so the key is then swallowed
        // without any click.
        if (button_) button_->click();
        return true;
    }

private:
    QPointer<QAbstractButton> button_;
};

} // namespace

void runOnShow(QDialog* dialog, std::function<void()> step) {
    dialog->installEventFilter(new ShowStep(dialog, std::move(step)));
}

void clickOnEnter(const QList<QWidget*>& fields, QAbstractButton* button) {
    for (QWidget* field : fields)
        field->installEventFilter(new EnterClicks(field, button));
}

} // namespace zema
