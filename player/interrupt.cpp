/*
 * Turns SIGINT and SIGTERM into a flag to poll and an exit status, 130 for SIGINT.
 */
#include "player/interrupt.h"

#include <csignal>

static volatile std::sig_atomic_t caught = 0;

static void remember(int signal) {
    caught = signal;
}

void catchInterrupts() {
    std::signal(SIGINT, remember);
    std::signal(SIGTERM, remember);
}

bool interrupted() {
    return caught != 0;
}

int interruptedExitStatus() {
    return 128 + caught;
}
