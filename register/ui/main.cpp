#include "register/ui/run_till.h"

// The executable runs the till with default start options and returns its exit code.
int main(int argc, char** argv) { return zema::runTill(argc, argv); }
