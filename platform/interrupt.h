// Ctrl-C, kill and a closed terminal during a save: the temporary file of the
// save in progress is removed before the program ends, so no hidden
// `.kestrelle-*.tmp` stays in the destination directory.
#pragma once

// Handles SIGINT, SIGTERM and SIGHUP: the handler removes the unfinished
// output, then ends the program by the same signal, so the exit status still
// tells which one. A signal that is ignored when this is called (nohup, a
// background job) stays ignored. Call it first thing in main, before a
// library installs handlers of its own.
void InstallInterruptCleanup();
