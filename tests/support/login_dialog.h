#pragma once
// The login dialog of a fresh till that trusts the store server, shown over the stand-in sales
// window; what it tells the cashier is kept. begin() in a test's init, end() in its cleanup.
#include "sync/ui/frm_login.h"
#include "tests/support/fake_sales_window.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"

#include <QStringList>
#include <memory>

namespace zema::test {

class LoginDialogFixture {
public:
    // False when the till cannot be made to trust the server.
    bool begin(const StoreServerProcess& server);
    void end();
    // Types the account into the dialog and presses its login button.
    void logIn(const QString& user = StoreServerProcess::kUser,
               const QString& password = StoreServerProcess::kPassword);

    std::unique_ptr<TillFixture> till;
    std::unique_ptr<FakeSalesWindow> main;
    std::unique_ptr<frmLogin> dlg;
    QStringList messages;
};

} // namespace zema::test
