/*
 * Loads on first use: Find goes through Load, which tries the names in order once and remembers
 * failure as well as success.
 */
#include "sharedlib.h"

#include <dlfcn.h>

TSharedLibrary::TSharedLibrary(std::initializer_list<const char*> names)
    : names(names.begin(), names.end()) {}

bool TSharedLibrary::Load() {
    if (tried) return handle != nullptr;
    tried = true;
    for (const std::string& name : names) {
        handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) return true;
        const char* text = ::dlerror();
        // The first name's error is kept; later names do not overwrite it.
        if (error.empty() && text != nullptr) error = text;
    }
    return false;
}

void* TSharedLibrary::Find(const char* symbol) {
    if (!Load()) return nullptr;
    ::dlerror();
    void* found = ::dlsym(handle, symbol);
    if (found == nullptr) {
        // Null here means the symbol exists but its value is null.
        const char* text = ::dlerror();
        error = text != nullptr ? text : std::string("missing symbol ") + symbol;
    }
    return found;
}
