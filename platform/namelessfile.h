// A temporary file without a name, for data that the program must be able to
// seek in but that come from elsewhere (standard input, a packed file): it is
// created in the temporary folder ($TMPDIR, else /tmp) with no name there, so
// that nothing of it stays behind however the program ends, a signal or a
// crash included. Where the file system has no unnamed files the file gets a
// name that it loses at once, with the handled signals held in between.
#pragma once

#include <string>

// The new file's descriptor, open for reading and writing; -1 with the
// system's reason when it cannot be made.
int CreateNamelessFile(std::string& reason);
