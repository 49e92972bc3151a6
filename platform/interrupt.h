// Ctrl-C, kill, a closed terminal or a closed pipe during a save: the
// temporary file of the save in progress is removed before the program ends,
// so no hidden `.kestrelle-*.tmp` stays in the destination directory. (A new
// file is written without a name until it is complete, so only the
// replacement of an existing file has a temporary file to remove, and only
// SIGKILL or a crash can leave one behind.)
#pragma once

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
