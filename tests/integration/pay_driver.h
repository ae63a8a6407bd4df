#pragma once
// Test build of Zema only: drives the real window through sale after sale (scan, pay with Enter,
// SELESAI) and reports each step on standard output, so a test can kill the process anywhere
// around a payment.
namespace zema {
class Form_Main;
namespace test {
void startPayDriver(Form_Main& form);
} // namespace test
} // namespace zema
