#include "cli/interrupt.h"

#include <csignal>

static volatile std::sig_atomic_t caught = 0;

static void remember(int signal) {
    caught = signal;
}

void catchInterrupts() {
    std::signal(SIGINT, remember);
    std::signal(SIGTERM, remember);
    // Past a file-size limit a write should fail and be reported, not kill
    // the program with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool interrupted() {
    return caught != 0;
}

int interruptedExitStatus() {
    return 128 + caught;
}
