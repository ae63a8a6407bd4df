#pragma once
// Errors that escape a handler Qt calls: a slot, a timer, an event handler or filter.
//
// Qt's own code is built without exception support, so an error thrown through its frames skips
// their clean-up: what they hold leaks and their state is left half changed. Every handler of ours
// that can fail therefore catches its errors itself, here, and hands their text to the program's
// reporter: the "ZEMA" box in the cashier program, the log in the service program. The
// application's notify() only catches what still gets through.
#include <QString>

#include <concepts>
#include <functional>
#include <utility>

namespace zema {

using ErrorReporter = std::function<void(const QString&)>;

// Where the texts of escaped errors go; unset, they are logged.
void setErrorReporter(ErrorReporter reporter);

// The text of the error being handled: what() of a std::exception, else "Unknown error". Call
// inside a catch block only.
QString currentErrorText() noexcept;

// Hands the text to the reporter. An error of the reporter itself is logged.
void reportError(const QString& text) noexcept;

// Runs fn and reports an error that escapes it. False when one did.
template <typename F> bool runReported(F&& fn) noexcept {
    QString text;
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        text = currentErrorText();
    }
    // Reported outside the catch: the box runs an event loop of its own.
    reportError(text);
    return false;
}

// A handler for connect() that reports its errors. It takes exactly the arguments the wrapped
// handler takes, so Qt hands it a signal's leading arguments as it would the handler itself.
template <typename F> class Reported {
public:
    explicit Reported(F fn) : fn_(std::move(fn)) {}

    template <typename... A>
    requires std::invocable<F&, A...>
    void operator()(A&&... args) {
        runReported([&] { std::invoke(fn_, std::forward<A>(args)...); });
    }

private:
    F fn_;
};

template <typename F> Reported<F> reported(F fn) { return Reported<F>(std::move(fn)); }

// A member function of obj as a reported handler.
template <typename Obj, typename R, typename C, typename... A>
requires std::derived_from<Obj, C>
auto reported(Obj* obj, R (C::*method)(A...)) {
    return reported([obj, method](A... args) { (obj->*method)(std::forward<A>(args)...); });
}

} // namespace zema
