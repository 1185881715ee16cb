#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

static volatile std::sig_atomic_t caught = 0;

static void remember(int signal) {
    if (!caught) caught = signal;
}

// Catches `signal` unless it was ignored when the program started (a
// handler of ours, from an earlier call, is kept).
static void catchUnlessIgnored(int signal) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = remember;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked open or read returns
    sigaction(signal, &action, nullptr);
}

void catchInterrupts() {
    // Every signal whose default is to end the program, but those that
    // report a fault in it (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
    // SIGTRAP, SIGSYS), which must not be carried on from.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT})
        catchUnlessIgnored(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; signal++)
        catchUnlessIgnored(signal);
    // Past a file-size limit a write should fail and be reported, not kill
    // the program with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool interrupted() {
    return caught != 0;
}

void endByCaughtSignal() {
    const int signal = caught;
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // A signal whose default is not to end the program (none of those
    // caught) would come back here.
    _exit(128 + signal);
}
