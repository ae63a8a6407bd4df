#pragma once
// The login dialog: user name and password checked by the server, then the login record fetched
// and stored.
#include "sync/login_refresh.h"
#include "sync/server_client.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zema {

class SalesWindow;
class BusyIndicator;

class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(SalesWindow& main, QWidget* parent = nullptr);

    QLineEdit* edtUsername;
    QLineEdit* edtPassword;
    QPushButton* btnLogin;
    QWidget* pnlInput;
    QWidget* pnlWait;
    BusyIndicator* aniWait;

    void btnLoginClick();
    void getLoginDetail();

    // The dialog's own copies until the main window re-reads the settings.
    const QString& edtToken() const { return token_; }
    const QString& edtLoginDetail() const { return loginDetail_; }
    bool waiting() const;

    ServerClient& loginClient() { return loginClient_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void showInput();
    void showWaiting();

    SalesWindow& main_;
    QStackedWidget* panels_;
    QString token_;
    QString loginDetail_;
    ServerClient loginClient_{QStringLiteral("account/account_login/")};
    LoginRefresh* detail_;
};

} // namespace zema
