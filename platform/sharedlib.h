// A shared library opened the first time it is needed instead of at start-up,
// so that a run that never plays a sound or decodes a wide WAV does not pay
// for loading the library and everything it links. The library stays loaded
// until the program ends.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class TSharedLibrary {
public:
    // Remembers the names to try, the versioned soname first; opens nothing.
    explicit TSharedLibrary(std::initializer_list<const char*> names);
    ~TSharedLibrary() = default;  // never closed: threads of the library may outlive us
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // Opens the library on the first call; true when it is loaded.
    bool Load();
    // The dynamic loader's text for a failed Load or Bind.
    const std::string& Error() const { return error; }

    // Looks up `symbol` and stores it in `function`; false when it is missing.
    template <typename Function>
    bool Bind(Function*& function, const char* symbol) {
        function = reinterpret_cast<Function*>(Find(symbol));
        return function != nullptr;
    }

private:
    void* Find(const char* symbol);

    std::vector<std::string> names;
    void* handle = nullptr;
    bool tried = false;
    std::string error;
};
