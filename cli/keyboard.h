// The keys of `play` on a terminal: standard input in raw mode while a sound
// plays (no echo, no line editing, Ctrl-C and Ctrl-Z read as keys rather than
// sent as signals), and the bytes of the keys decoded.
//
// The terminal's own mode comes back on every way out: when the object goes,
// when the program is ended by SIGTERM, SIGHUP or SIGQUIT (whose handlers
// before it then run as they would have), and while it is stopped (Ctrl-Z,
// SIGTSTP); raw mode is taken again when it is continued. Only SIGKILL and
// SIGSTOP, which no program can catch, leave a terminal raw (`stty sane`).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

enum class TTerminalKey : std::uint8_t {
    kUp,
    kDown,
    kPageUp,
    kPageDown,
    kRight,
    kLeft,
    kSpace,
    kEnd,        // q, Enter; also a terminal that has gone
    kInterrupt,  // Ctrl-C: an end the caller's status tells apart
    kSuspend,    // Ctrl-Z
};

// Turns the bytes that a terminal sends into keys. The cursor and page keys
// come as escape sequences, in both forms terminals use ("ESC [ A" and
// "ESC O A"; "ESC [ 5 ~" for Page Up), with or without modifiers ("ESC [ 1 ;
// 2 A" is Shift-Up, taken as Up); any other sequence is passed over whole.
class TKeyDecoder {
public:
    // The key that `byte` completes, if any.
    std::optional<TTerminalKey> Take(unsigned char byte);

private:
    enum class TState : std::uint8_t { kGround, kEscape, kCsi, kSs3 };
    std::optional<TTerminalKey> Ground(unsigned char byte);

    TState state = TState::kGround;
    unsigned parameter = 0;  // the first number of a CSI sequence
    bool firstDone = false;  // past its first ';'
};

class TKeyboard {
public:
    // True when standard input is a terminal that this process has in the
    // foreground: a background job would be stopped by reading it.
    static bool Available();

    // Puts standard input into raw mode. Take only one at a time.
    TKeyboard();
    ~TKeyboard();
    TKeyboard(const TKeyboard&) = delete;
    TKeyboard& operator=(const TKeyboard&) = delete;

    // Waits up to `limit` for input and returns the keys it completes; kEnd
    // once the terminal is gone (the end of input, or an error).
    std::vector<TTerminalKey> Read(std::chrono::milliseconds limit);

    // Stops the program as Ctrl-Z does in the terminal's own mode (the whole
    // process group, so that a script around it stops too); raw mode is
    // taken back once it is continued.
    static void Suspend();

private:
    TKeyDecoder decoder;
};
