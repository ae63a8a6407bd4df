/*
 * Builds a fresh till that trusts the server and routes what the dialog tells the user into
 * messages. It then shows the login dialog over a fake sales window; end() takes these down in
 * reverse order.
 */
#include "tests/support/login_dialog.h"

#include "widgets/message_box.h"

#include <QLineEdit>

namespace zema::test {

bool LoginDialogFixture::begin(const StoreServerProcess& server) {
    till = std::make_unique<TillFixture>();
    // On failure the till is kept, but main and dlg stay empty.
    if (!server.trustIn(till->path())) return false;
    messages.clear();
    setInformUserForTesting([this](const QString& m) { messages << m; });
    main = std::make_unique<FakeSalesWindow>();
    dlg = std::make_unique<frmLogin>(*main);
    dlg->show();
    return true;
}

void LoginDialogFixture::end() {
    // The dialog was built on *main, so it is destroyed before main.
    dlg.reset();
    main.reset();
    setInformUserForTesting({});
    till.reset();
}

void LoginDialogFixture::logIn(const QString& user, const QString& password) {
    dlg->edtUsername->setText(user);
    dlg->edtPassword->setText(password);
    dlg->btnLoginClick();
}

} // namespace zema::test
