#pragma once
// The service program's start, shared by its executable and the tests' build of it.

namespace zema {

struct ServiceStart {
    // 0: every minute. Only the tests' build of the program sets another interval.
    int refreshIntervalMs = 0;
};

// Single instance, the channel, the frame, the message loop. Returns the exit code.
int runService(int argc, char** argv, const ServiceStart& start = {});

} // namespace zema
