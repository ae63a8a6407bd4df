/*
 * Hands the command line to runService with default start settings and returns its exit code.
 */
#include "service/service_main.h"

int main(int argc, char** argv) { return zema::runService(argc, argv); }
