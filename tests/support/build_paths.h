#pragma once
// Folders of this build. Kept out of the compile flags of every test, so that another checkout
// compiles the tests to the same objects (ccache hits) and only this file differs.
namespace zema::test {
const char* tillDir();   // the till folder: the programs, template and catalogue
const char* binaryDir(); // the build folder
const char* sourceDir(); // the source folder
} // namespace zema::test
