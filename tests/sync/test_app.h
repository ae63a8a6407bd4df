/*
 * Provides a test application that collects the errors escaping event handlers into a list instead
 * of showing them, and a main() macro that builds it before the test object.
 */
#pragma once
// The programs' own top-level handler, with the errors that escape event handlers recorded
// instead of shown.
#include "widgets/error_app.h"

#include <QStringList>
#include <QTest>

namespace zema::test {

class CatchingApplication : public ErrorApplication {
public:
    CatchingApplication(int& argc, char** argv) : ErrorApplication(argc, argv) {
        // Every reported error text is appended to errors, which tests clear in init() and check
        // afterwards.
        setErrorSinkForTesting([this](const QString& text) { errors << text; });
    }
    // Unhooks the sink so nothing is reported into this object once it is destroyed.
    ~CatchingApplication() override { setErrorSinkForTesting({}); }
    // The cast holds only while qApp is a CatchingApplication, as ZEMA_TEST_MAIN makes it.
    static CatchingApplication* instance() { return static_cast<CatchingApplication*>(qApp); }
    QStringList errors;
};

} // namespace zema::test

// The application is created before the test object, so widgets can be built in the test's
// constructor and slots.
#define ZEMA_TEST_MAIN(TestObject)                                                                                     \
    int main(int argc, char** argv) {                                                                                  \
        zema::test::CatchingApplication app(argc, argv);                                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
