#include "interrupt.h"

#include <signal.h>

#include "fileio.h"

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Only async-signal-safe calls. The signal is blocked while the handler runs,
// so the raised one is delivered, with its default action, on return.
void RemoveOutputAndEnd(int signal) {
    RemoveUnfinishedOutput();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

}  // namespace

void InstallInterruptCleanup() {
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction cleanup {};
    cleanup.sa_handler = RemoveOutputAndEnd;
    sigemptyset(&cleanup.sa_mask);
    // While one of them is handled the others wait, so the cleanup runs once.
    for (const int signal : kInterrupts) sigaddset(&cleanup.sa_mask, signal);
    for (const int signal : kInterrupts) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &cleanup, nullptr);
    }
}
