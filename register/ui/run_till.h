#pragma once
// The cashier program's start, shared by its executable and the builds of it that tests and
// benchmarks drive.
#include <functional>

namespace zema {

class Form_Main;

struct TillStart {
    // Once the sales window is up, inside the message loop's program; unset in the shipped one.
    std::function<void(Form_Main&)> shown;
};

// Single instance, the till folder's checks, the channel, the windows, the message loop.
// Returns the exit code.
int runTill(int argc, char** argv, const TillStart& start = {});

} // namespace zema
