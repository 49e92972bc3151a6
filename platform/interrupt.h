// Ctrl-C, kill, a closed terminal or a closed pipe during a save: the
// temporary file of the save in progress is removed before the program ends,
// so no hidden `.kestrelle-*.tmp` stays in the destination directory. (A new
// file is written without a name until it is complete where the file system
// allows it, so mostly only the replacement of an existing file has a
// temporary file to remove; only SIGKILL or a crash can leave one behind.)
#pragma once

#include <signal.h>

// Handles SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE: the handler removes
// the unfinished output, then ends the program by the same signal, so the
// exit status still tells which one. A signal that is ignored when this is
// called (nohup, a background job) stays ignored.
//
// SIGXFSZ is ignored for the whole program: a write past the file-size limit
// (ulimit -f) then fails with EFBIG like a full disk, and the save reports it
// and cleans up instead of the program dying with its temporary file.
//
// Call it first thing in main, before a library installs handlers of its own.
void InstallInterruptCleanup();

// Holds back the signals above while it lives: one that comes meanwhile is
// handled when the last hold ends. A save holds them while what is on disk
// and what the handler would remove disagree (a temporary file created but
// not yet registered, being renamed or being removed), and while it rewrites
// a file in place, which an interruption would leave half old, half new.
//
// The signals are blocked in the holding thread; should one be delivered to
// another thread meanwhile, its handler waits there until no hold is left.
// Holds nest, and may be taken on any thread.
class TInterruptHold {
public:
    TInterruptHold();
    ~TInterruptHold();
    TInterruptHold(const TInterruptHold&) = delete;
    TInterruptHold& operator=(const TInterruptHold&) = delete;

private:
    sigset_t previous;
};
