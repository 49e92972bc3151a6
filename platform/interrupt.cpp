#include "interrupt.h"

#include <pthread.h>
#include <time.h>

#include <atomic>

#include "unfinishedoutput.h"

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The holds in force, on any thread. Lock-free, so the handler may read it.
std::atomic<int> holds{0};
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t InterruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kInterrupts) sigaddset(&set, signal);
    return set;
}

// Only async-signal-safe calls. The signal is blocked while the handler runs,
// so the raised one is delivered, with its default action, on return. A
// handler on a thread without the hold waits for the holding thread, which
// goes on meanwhile; the holding thread itself never gets here during its
// hold, since it has the signals blocked.
void RemoveOutputAndEnd(int signal) {
    const timespec pause{0, 1000000};
    while (holds.load() > 0) ::nanosleep(&pause, nullptr);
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
    // While one of them is handled the others wait, so the cleanup runs once.
    cleanup.sa_mask = InterruptSet();
    for (const int signal : kInterrupts) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &cleanup, nullptr);
    }
}

// Blocked before the count rises, and the count falls before they are let
// through: a signal taken on this thread never finds its own hold in force.
TInterruptHold::TInterruptHold() {
    const sigset_t set = InterruptSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    holds.fetch_add(1);
}

TInterruptHold::~TInterruptHold() {
    holds.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
