/*
 * Passes the command line on and returns run_main's result as exit status.
 */
#include "runtime/startup.h"

int main(int argc, char** argv) { return ps2::run_main(argc, argv); }
