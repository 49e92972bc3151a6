#include "keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

// The terminal's own mode and ours; read by the signal handlers.
termios ownMode{};
termios rawMode{};
volatile std::sig_atomic_t rawTaken = 0;

// Signals that end the program, and the handlers they had before ours.
constexpr int kEnding[] = {SIGTERM, SIGHUP, SIGQUIT};
struct sigaction endingBefore[std::size(kEnding)];
bool endingTaken[std::size(kEnding)] = {};
struct sigaction stopBefore {};
struct sigaction continueBefore {};
struct sigaction stopHandler {};
bool stopTaken = false;

// Everything below runs in signal handlers too: async-signal-safe calls only.

void GiveTerminalBack() { ::tcsetattr(STDIN_FILENO, TCSANOW, &ownMode); }

void TakeTerminal() {
    if (rawTaken) ::tcsetattr(STDIN_FILENO, TCSANOW, &rawMode);
}

// The terminal comes back first; then whatever handled the signal before
// (the cleanup of unfinished output, which ends the program) runs, or the
// signal's default action ends the program.
void EndingSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    GiveTerminalBack();
    for (std::size_t i = 0; i < std::size(kEnding); ++i) {
        if (kEnding[i] != signal) continue;
        const struct sigaction& before = endingBefore[i];
        if ((before.sa_flags & SA_SIGINFO) != 0) {
            before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
        } else {
            // Raised with the default action; blocked while this runs, it is
            // delivered on return.
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            sigemptyset(&standard.sa_mask);
            ::sigaction(signal, &standard, nullptr);
            ::raise(signal);
        }
    }
    errno = savedErrno;
}

// Stops in the terminal's own mode, as the shell expects to find it, and
// takes raw mode back when continued.
void StopSignal(int) {
    const int savedErrno = errno;
    GiveTerminalBack();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGTSTP, &standard, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);  // the program stops here
    ::sigaction(SIGTSTP, &stopHandler, nullptr);
    TakeTerminal();
    errno = savedErrno;
}

// Continued after a stop that was not ours (SIGSTOP): the shell may have
// put its own mode back meanwhile.
void ContinueSignal(int) {
    const int savedErrno = errno;
    TakeTerminal();
    errno = savedErrno;
}

// Installs `handler` for `signal` unless it was ignored (nohup, a shell
// without job control), keeping what was there in `before`.
bool Take(int signal, const struct sigaction& handler, struct sigaction& before) {
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return false;
    return ::sigaction(signal, &handler, nullptr) == 0;
}

std::optional<TTerminalKey> CursorKey(unsigned char final) {
    switch (final) {
        case 'A': return TTerminalKey::kUp;
        case 'B': return TTerminalKey::kDown;
        case 'C': return TTerminalKey::kRight;
        case 'D': return TTerminalKey::kLeft;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<TTerminalKey> TKeyDecoder::Ground(unsigned char byte) {
    switch (byte) {
        case 0x1B: state = TState::kEscape; return std::nullopt;
        case ' ': return TTerminalKey::kSpace;
        case 'q':
        case 'Q':
        case '\r':
        case '\n': return TTerminalKey::kEnd;
        case 0x03: return TTerminalKey::kInterrupt;  // Ctrl-C
        case 0x1A: return TTerminalKey::kSuspend;    // Ctrl-Z
        default: return std::nullopt;
    }
}

std::optional<TTerminalKey> TKeyDecoder::Take(unsigned char byte) {
    switch (state) {
        case TState::kGround: return Ground(byte);
        case TState::kEscape:
            if (byte == '[' || byte == 'O') {
                state = byte == '[' ? TState::kCsi : TState::kSs3;
                parameter = 0;
                firstDone = false;
                return std::nullopt;
            }
            // Escape alone, then a key of its own.
            state = TState::kGround;
            return Ground(byte);
        case TState::kSs3: state = TState::kGround; return CursorKey(byte);
        case TState::kCsi:
            if (byte >= '0' && byte <= '9') {
                if (!firstDone) parameter = std::min(parameter * 10 + (byte - '0'), 10000u);
                return std::nullopt;
            }
            if (byte == ';') {
                firstDone = true;
                return std::nullopt;
            }
            if (byte >= 0x20 && byte <= 0x3F) return std::nullopt;  // parameters, intermediates
            state = TState::kGround;
            if (byte == '~') {
                if (parameter == 5) return TTerminalKey::kPageUp;
                if (parameter == 6) return TTerminalKey::kPageDown;
                return std::nullopt;
            }
            if (byte >= 0x40 && byte <= 0x7E) return CursorKey(byte);
            return Ground(byte);  // a control byte cuts the sequence short
    }
    return std::nullopt;
}

bool TKeyboard::Available() {
    return ::isatty(STDIN_FILENO) != 0 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

TKeyboard::TKeyboard() {
    if (::tcgetattr(STDIN_FILENO, &ownMode) != 0) return;
    rawMode = ownMode;
    rawMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    rawMode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    rawMode.c_cc[VMIN] = 1;
    rawMode.c_cc[VTIME] = 0;

    struct sigaction ending {};
    ending.sa_sigaction = EndingSignal;
    ending.sa_flags = SA_SIGINFO;
    sigemptyset(&ending.sa_mask);
    for (const int signal : kEnding) sigaddset(&ending.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(kEnding); ++i)
        endingTaken[i] = Take(kEnding[i], ending, endingBefore[i]);
    stopHandler.sa_handler = StopSignal;
    sigemptyset(&stopHandler.sa_mask);
    stopTaken = Take(SIGTSTP, stopHandler, stopBefore);
    struct sigaction continued {};
    continued.sa_handler = ContinueSignal;
    sigemptyset(&continued.sa_mask);
    ::sigaction(SIGCONT, &continued, &continueBefore);

    rawTaken = 1;
    TakeTerminal();
}

TKeyboard::~TKeyboard() {
    if (!rawTaken) return;
    rawTaken = 0;
    GiveTerminalBack();
    ::sigaction(SIGCONT, &continueBefore, nullptr);
    if (stopTaken) ::sigaction(SIGTSTP, &stopBefore, nullptr);
    for (std::size_t i = 0; i < std::size(kEnding); ++i)
        if (endingTaken[i]) ::sigaction(kEnding[i], &endingBefore[i], nullptr);
}

std::vector<TTerminalKey> TKeyboard::Read(std::chrono::milliseconds limit) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return {};  // none, or a signal
    if ((ready.revents & POLLIN) == 0) return {TTerminalKey::kEnd};
    unsigned char bytes[64];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return {};
    if (got <= 0) return {TTerminalKey::kEnd};
    std::vector<TTerminalKey> keys;
    for (ssize_t i = 0; i < got; ++i)
        if (const auto key = decoder.Take(bytes[i])) keys.push_back(*key);
    return keys;
}

void TKeyboard::Suspend() {
    if (stopTaken) ::kill(0, SIGTSTP);
}
