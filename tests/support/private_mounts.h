#pragma once

namespace zema::test {

// Mounts of this process alone (a user namespace of its own where mounting needs one), so a
// test can mount over system files without touching the machine. Call before any thread starts.
// False with errno set when the machine allows neither.
bool enterPrivateMounts();

} // namespace zema::test
