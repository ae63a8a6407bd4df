/*
 * Holds the process-wide reporter, turns the exception being handled into text, and hands that
 * text to the reporter or, when none is set, to the lcRegister log.
 */
#include "reported.h"

#include "logging.h"

#include <exception>

namespace zema {

namespace {
ErrorReporter& reporter() {
    static ErrorReporter r;
    return r;
}
} // namespace

void setErrorReporter(ErrorReporter r) { reporter() = std::move(r); }

QString currentErrorText() noexcept {
    try {
        // Rethrowing the active exception lets the catch clauses below tell its type.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void reportError(const QString& text) noexcept {
    try {
        if (reporter()) {
            reporter()(text);
            return;
        }
        qCWarning(lcRegister) << "error in a handler:" << text;
    } catch (...) {
        qCWarning(lcRegister) << "error while reporting an error:" << text;
    }
}

} // namespace zema
