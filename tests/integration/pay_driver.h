#pragma once
// Test build of Zema only: drives the real window through sale after sale (scan, pay with Enter,
// SELESAI) and reports each step on standard output, so a test can kill the process anywhere
// around a payment. ZEMA_DRIVER_PRODUCT names the code it scans (several, separated by commas,
// are all scanned into each sale); ZEMA_DRIVER_PAUSE_MS, when
// set, waits that long after SELESAI before the next scan. The login dialog, when it opens, is
// filled with ZEMA_DRIVER_USER and ZEMA_DRIVER_PASSWORD and LOGIN pressed; the download dialog
// that follows runs by itself. A file "driver.stop" in the current
// folder stops it before the next sale, with the line IDLE.
namespace zema {
class Form_Main;
namespace test {
void startPayDriver(Form_Main& form);
} // namespace test
} // namespace zema
