#include "unfinishedoutput.h"

#include <unistd.h>

#include <atomic>

namespace {

// A signal handler may read the pointer at any moment, so it is cleared
// before the text it points to changes.
std::atomic<const char*> unfinished{nullptr};

}  // namespace

void SetUnfinishedOutput(const std::string& path) {
    static std::string current;
    unfinished.store(nullptr);
    current = path;
    if (!current.empty()) unfinished.store(current.c_str());
}

void RemoveUnfinishedOutput() {
    const char* path = unfinished.load();
    if (path != nullptr) ::unlink(path);
}
