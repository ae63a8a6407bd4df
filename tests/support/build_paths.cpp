/*
 * Hands out the build's folder paths, which the build fixes at compile time through macros.
 */
#include "build_paths.h"

namespace zema::test {
const char* tillDir() { return ZEMA_TILL_DIR; }
const char* binaryDir() { return ZEMA_BINARY_DIR; }
const char* sourceDir() { return ZEMA_SOURCE_DIR; }
} // namespace zema::test
