#pragma once
// A test application whose top-level handler records errors that escape event handlers, as the
// programs' handler shows them and lets the program go on.
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <exception>

namespace zema::test {

class CatchingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
        return false;
    }
    static CatchingApplication* instance() { return static_cast<CatchingApplication*>(qApp); }
    QStringList errors;
};

} // namespace zema::test

#define ZEMA_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char** argv) {                                                                            \
        zema::test::CatchingApplication app(argc, argv);                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                 \
        TestObject tc;                                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                               \
        return QTest::qExec(&tc, argc, argv);                                                                    \
    }
