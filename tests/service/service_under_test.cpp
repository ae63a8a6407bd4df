// The service program as the tests start it: the real program, pointed at the test's store
// server, with the refresh interval the test chooses and, when asked, the power-cut model.
// Users never get these knobs.
#include "service/service_main.h"

#include "sync/net.h"
#include "tests/power/power_cut.h"

#include <QtGlobal>

int main(int argc, char** argv) {
    zema::test::installPowerCutFromEnvironment();
    zema::setServerBaseUrlForTesting(qEnvironmentVariable("ZEMA_TEST_SERVER_URL"));
    zema::ServiceStart start;
    start.refreshIntervalMs = qEnvironmentVariableIntValue("ZEMA_TEST_REFRESH_MS");
    return zema::runService(argc, argv, start);
}
