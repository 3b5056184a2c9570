/*
 * Flushes standard output, then lets std::exit run the exit actions.
 */
#include "console/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

void EndProcess(int status) {
    std::fflush(stdout);
    std::exit(status);
}
