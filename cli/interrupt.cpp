#include "cli/interrupt.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

static volatile std::sig_atomic_t caught = 0;

static void remember(int signal) {
    if (!caught) caught = signal;
}

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = remember;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked open or read returns
    // Every signal whose default is to end the program, but those that
    // report a fault in it (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
    // SIGTRAP, SIGSYS), which must not be carried on from.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT})
        sigaction(signal, &action, nullptr);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; signal++)
        sigaction(signal, &action, nullptr);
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
