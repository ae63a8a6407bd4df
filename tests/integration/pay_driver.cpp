#include "pay_driver.h"

#include "checkout/ui/frm_pay_back.h"
#include "checkout/ui/frm_pay_cash.h"
#include "register/ui/form_main.h"
#include "sync/ui/frm_login.h"

#include "storage/settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <memory>

namespace zema::test {

namespace {

void report(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

void startPayDriver(Form_Main& form) {
    // One code, or several separated by commas: each sale scans them all.
    const QStringList codes = qEnvironmentVariable("ZEMA_DRIVER_PRODUCT").split(u',', Qt::SkipEmptyParts);
    // A pause of a second or more between sales lets the window's own upload timer fire.
    const int pauseMs = qEnvironmentVariableIntValue("ZEMA_DRIVER_PAUSE_MS");
    auto sinceSale = std::make_shared<QElapsedTimer>();
    sinceSale->start();
    report(QStringLiteral("READY ") + Settings().text(key::onChange));
    auto* timer = new QTimer(&form);
    timer->setInterval(1);
    // A timer does not fire again while its own handler runs, and the steps open modal loops:
    // the poll only picks the next step, which runs on its own once the poll has returned.
    auto pending = std::make_shared<bool>(false);
    auto paying = std::make_shared<bool>(false);
    auto idle = std::make_shared<bool>(false);
    auto loggingIn = std::make_shared<bool>(false);
    auto shownModal = std::make_shared<QString>();
    QObject::connect(timer, &QTimer::timeout, &form,
                     [&form, codes, pauseMs, sinceSale, pending, paying, idle, loggingIn, shownModal] {
                         if (*pending) return;
                         const Form_Main::Dialogs& d = form.dialogs();
                         QWidget* modal = QApplication::activeModalWidget();
                         // Which window holds the till, once per change: a run that stalls says where.
                         const QString modalName = modal ? modal->objectName() : QString();
                         if (modalName != *shownModal) {
                             *shownModal = modalName;
                             report(QStringLiteral("MODAL ") +
                                    (modalName.isEmpty() && modal ? QStringLiteral("?") : modalName));
                         }
                         std::function<void()> step;
                         if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                             report(QStringLiteral("ERROR ") + box->text());
                             std::_Exit(3);
                         } else if (modal == d.frmLogin) {
                             // Its requests wait in nested loops, during which this poll runs on.
                             if (*loggingIn) return;
                             step = [&form, loggingIn] {
                                 *loggingIn = true;
                                 auto* login = static_cast<frmLogin*>(form.dialogs().frmLogin);
                                 login->edtUsername->setText(qEnvironmentVariable("ZEMA_DRIVER_USER"));
                                 login->edtPassword->setText(qEnvironmentVariable("ZEMA_DRIVER_PASSWORD"));
                                 report(QStringLiteral("LOGIN"));
                                 login->btnLoginClick();
                                 *loggingIn = false;
                             };
                         } else if (modal == d.frmPayCash) {
                             if (*paying) return;
                             step = [&form, paying] {
                                 *paying = true;
                                 report(QStringLiteral("PAY ") + form.state().transactionUxidOpen);
                                 static_cast<frmPayCash*>(form.dialogs().frmPayCash)->btnSave->click();
                                 *paying = false;
                             };
                         } else if (modal == d.frmPayBack) {
                             step = [&form, sinceSale] {
                                 report(QStringLiteral("BACK ") + form.state().transactionUxidOpen);
                                 static_cast<frmPayBack*>(form.dialogs().frmPayBack)->btnFinish->click();
                                 report(QStringLiteral("NEXT ") + form.state().transactionUxidOpen);
                                 sinceSale->restart();
                             };
                         } else if (!modal) {
                             // The login or download dialog is about to open: a cashier waits for it. A scan now
                             // would read the settings again, which starts those one-shot timers over.
                             if (form.tmrDelayOpenLogin->isActive() || form.tmrDelayDownloadDatabase->isActive())
                                 return;
                             if (form.state().openSalePaid()) {
                                 step = [&form] { form.btnCancelClick(); }; // a paid sale left open by a kill
                             } else if (form.ui.lvCart->topLevelItemCount() == 0) {
                                 if (sinceSale->elapsed() < pauseMs) return;
                                 if (QFile::exists(QStringLiteral("driver.stop"))) {
                                     if (!*idle) report(QStringLiteral("IDLE"));
                                     *idle = true;
                                     return;
                                 }
                                 step = [&form, codes] {
                                     for (const QString& code : codes)
                                         form.cartAddProductCode(code);
                                     report(QStringLiteral("SCAN ") + form.state().transactionUxidOpen);
                                 };
                             } else {
                                 step = [&form] { form.btnPayClick(); };
                             }
                         }
                         if (!step) return;
                         *pending = true;
                         QTimer::singleShot(0, &form, [pending, step] {
                             *pending = false;
                             step();
                         });
                     });
    timer->start();
}

} // namespace zema::test
