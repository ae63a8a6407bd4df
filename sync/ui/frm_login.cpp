/*
 * Builds the login dialog as two stacked panels: the user name and password fields, and a busy
 * animation. btnLoginClick runs the login in two server steps. First it checks that the server is
 * reachable and posts the user name and password. On an "OK" reply it keeps the token in the
 * dialog and saves it scrambled in the settings. getLoginDetail then fetches the login record
 * through LoginRefresh and accepts the dialog once the main window has re-read its settings. Each
 * failure path shows the input panel again with LOGIN enabled, and rethrows any exception only
 * after that reset.
 */
#include "frm_login.h"

#include "busy_indicator.h"

#include "common/helpers.h"
#include "common/reported.h"
#include "register/sales_window.h"
#include "storage/settings.h"
#include "widgets/dialog_steps.h"
#include "widgets/message_box.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zema {

frmLogin::frmLogin(SalesWindow& main, QWidget* parent) : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("frmLogin"));
    // FormShow runs on every show, so a reopened dialog starts again from empty fields on the
    // input panel.
    runOnShow(this, [this] { FormShow(); });
    setWindowTitle(QStringLiteral("Login ZEMA"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    // The input panel and the wait panel are told apart by the current widget, not by index;
    // waiting() depends on that.
    panels_ = new QStackedWidget(this);

    pnlInput = new QWidget;
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    auto* grid = new QGridLayout(pnlInput);
    auto* lblUsername = new QLabel(QStringLiteral("Username"));
    edtUsername = new QLineEdit;
    edtUsername->setObjectName(QStringLiteral("edtUsername"));
    auto* lblPassword = new QLabel(QStringLiteral("Password"));
    edtPassword = new QLineEdit;
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    btnLogin = new QPushButton(QStringLiteral("LOGIN"));
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    // Enter is handled by the fields; a default button would log in twice.
    btnLogin->setAutoDefault(false);
    btnLogin->setDefault(false);
    grid->addWidget(lblUsername, 0, 0);
    grid->addWidget(edtUsername, 0, 1);
    grid->addWidget(lblPassword, 1, 0);
    grid->addWidget(edtPassword, 1, 1);
    grid->addWidget(btnLogin, 2, 1);
    lblUsername->setBuddy(edtUsername);
    lblPassword->setBuddy(edtPassword);

    pnlWait = new QWidget;
    pnlWait->setObjectName(QStringLiteral("pnlWait"));
    auto* waitLayout = new QVBoxLayout(pnlWait);
    aniWait = new BusyIndicator;
    auto* lblWait = new QLabel(QStringLiteral("Mohon sabar menunggu..."));
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setAlignment(Qt::AlignCenter);
    waitLayout->addWidget(aniWait, 0, Qt::AlignHCenter);
    waitLayout->addWidget(lblWait);

    panels_->addWidget(pnlInput);
    panels_->addWidget(pnlWait);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panels_);
    setFixedSize(320, 150);

    setTabOrder(edtUsername, edtPassword);
    setTabOrder(edtPassword, btnLogin);

    // Parented to the dialog, so Qt deletes it along with the dialog.
    detail_ = new LoginRefresh(kRequestTimeoutMs, this);

    // All three handlers go through reported, so the exceptions rethrown in btnLoginClick and
    // getLoginDetail do not escape into Qt's event loop unhandled.
    connect(btnLogin, &QPushButton::clicked, this, reported([this] { btnLoginClick(); }));
    // edtUsernameKeyPress / edtPasswordKeyPress: Enter logs in.
    connect(edtUsername, &QLineEdit::returnPressed, this, reported([this] { btnLoginClick(); }));
    connect(edtPassword, &QLineEdit::returnPressed, this, reported([this] { btnLoginClick(); }));
}

// True only between showWaiting and the next showInput.
bool frmLogin::waiting() const { return panels_->currentWidget() == pnlWait; }

void frmLogin::showInput() {
    // The animation stops before the panel switch here and starts after it in showWaiting, so it
    // never runs on a hidden panel.
    aniWait->setAnimate(false);
    panels_->setCurrentWidget(pnlInput);
}

void frmLogin::showWaiting() {
    panels_->setCurrentWidget(pnlWait);
    aniWait->setAnimate(true);
}

void frmLogin::FormShow() {
    showInput();
    edtUsername->clear();
    edtPassword->clear();
    btnLogin->setEnabled(true);
    edtUsername->setFocus(Qt::OtherFocusReason);
}

void frmLogin::closeEvent(QCloseEvent* e) {
    // The close box ends the program, as the main window's exit does.
    e->accept();
    // The event is accepted first, so the dialog closes even if exitApp fails; runReported passes
    // that failure on instead of letting it leave closeEvent.
    runReported([this] { main_.exitApp(); });
}

void frmLogin::keyPressEvent(QKeyEvent* e) {
    // No way out of the login but logging in or ending the program.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmLogin::btnLoginClick() {
    // Disabled at once, so a second click or Enter cannot start a second login; the failure paths
    // below enable it again.
    btnLogin->setEnabled(false);
    // Reachability is checked before anything else; when the server did not answer, r.why goes
    // into the message and the wait panel is never shown.
    if (const Reachability r = serverReachability(); !r.answered) {
        btnLogin->setEnabled(true);
        informUser(connectionFailedMessage(r.why), this);
        return;
    }
    // A request already in flight returns here and leaves the panels as they are.
    if (loginClient_.isBusy()) return;
    showWaiting();

    ServerReply reply;
    try {
        reply = loginClient_.post(
            {{QStringLiteral("username"), edtUsername->text()}, {QStringLiteral("password"), edtPassword->text()}});
    } catch (...) {
        // The error goes on to the top-level handler; the cashier can try again.
        showInput();
        btnLogin->setEnabled(true);
        throw;
    }
    // An unreadable reply goes back to the input panel without any message.
    if (!reply.readable()) {
        showInput();
        btnLogin->setEnabled(true);
        return;
    }
    // Any status other than exactly "OK" counts as a refusal, and the server's own message text is
    // shown.
    if (reply.status() != QStringLiteral("OK")) {
        showInput();
        btnLogin->setEnabled(true);
        // The cashier retypes the password at once; the user name stays as typed.
        edtPassword->setFocus(Qt::OtherFocusReason);
        edtPassword->selectAll();
        informUser(reply.text(QStringLiteral("message")), this);
        return;
    }
    // The token is stored before the detail request, because getLoginDetail sends it.
    token_ = reply.text(QStringLiteral("token"));
    Settings().setScrambled(key::token, token_);
    getLoginDetail();
}

void frmLogin::getLoginDetail() {
    // NotSent stays the outcome only when fetchForLogin throws, and in that case it is never read.
    LoginRefresh::Outcome outcome = LoginRefresh::Outcome::NotSent;
    try {
        outcome = detail_->fetchForLogin(token_);
    } catch (...) {
        showInput();
        btnLogin->setEnabled(true);
        throw;
    }
    // Only Ok accepts the dialog; settingsRead runs before done(Accepted), so the main window has
    // re-read its settings by the time exec returns.
    if (outcome == LoginRefresh::Outcome::Ok) {
        loginDetail_ = detail_->record();
        main_.settingsRead();
        done(QDialog::Accepted);
        return;
    }
    // Every other outcome returns to input and shows no message here.
    showInput();
    btnLogin->setEnabled(true);
}

} // namespace zema
