// Zema as the tests that kill it start it: the real program, pointed at the test's store server,
// paying sale after sale once its window is up and, when asked, under the power-cut model.
#include "pay_driver.h"

#include "register/ui/run_till.h"
#include "sync/net.h"
#include "tests/power/power_cut.h"

#include <QtGlobal>

int main(int argc, char** argv) {
    zema::test::installPowerCutFromEnvironment();
    if (qEnvironmentVariableIsSet("ZEMA_TEST_SERVER_URL"))
        zema::setServerBaseUrlForTesting(qEnvironmentVariable("ZEMA_TEST_SERVER_URL"));
    zema::TillStart start;
    start.shown = [](zema::Form_Main& form) { zema::test::startPayDriver(form); };
    return zema::runTill(argc, argv, start);
}
