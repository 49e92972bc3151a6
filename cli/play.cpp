// play: one file, as the Play button plays it.
//
// With standard input a terminal, the sound loops until q, Enter or Ctrl-C
// ends it (--once: to its end), and its rate follows the keys (TRateKeys);
// the rate it ended at is printed alone on standard output, so that
// `rate=$(kestrelle-cli play x.sam)` finds it. Ctrl-C is one of these keys
// here, not an interrupt: ended by SIGINT, the program would make the shell
// drop what a command substitution read (bash does), rate and all. It ends
// with status 130 all the same, as an interrupted program does, so that a
// script's loop of plays can tell it from q and stop.
//
// Without a terminal to read keys from, the sound plays once at the file's
// own rate, as the device takes the data; Ctrl-C then stops it at once and
// the program ends by SIGINT, as an interrupted program should, so the shell
// sees status 130 and a script's loop stops too. The rate is printed all the
// same.
//
// On a terminal the file, its rate and length stand on standard error and a
// progress line (the time played, the rate) follows the sound.

#include "commands/play.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "commands.h"
#include "keyboard.h"
#include "operands.h"
#include "platform/pathtext.h"
#include "sound/playback/liverate.h"
#include "sound/playback/waveout.h"

namespace {

using TClock = std::chrono::steady_clock;

volatile std::sig_atomic_t interrupted = 0;

void NoteInterrupt(int) { interrupted = 1; }

// While it lives, Ctrl-C only asks the wait to stop the sound; before and
// after, the program's own handling (remove unfinished output, end) holds.
// An ignored SIGINT (a background job) stays ignored.
class TInterruptAsStop {
public:
    TInterruptAsStop() {
        if (::sigaction(SIGINT, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
        struct sigaction note {};
        note.sa_handler = NoteInterrupt;
        sigemptyset(&note.sa_mask);
        installed = ::sigaction(SIGINT, &note, nullptr) == 0;
    }
    ~TInterruptAsStop() {
        if (installed) ::sigaction(SIGINT, &previous, nullptr);
    }
    TInterruptAsStop(const TInterruptAsStop&) = delete;
    TInterruptAsStop& operator=(const TInterruptAsStop&) = delete;

private:
    struct sigaction previous {};
    bool installed = false;
};

// "1:05.3": minutes and seconds to a tenth.
std::string Clock(double seconds) {
    const auto tenths = static_cast<long long>(std::floor(seconds * 10));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

std::optional<TPlayKey> PlayKeyOf(TTerminalKey key) {
    switch (key) {
        case TTerminalKey::kUp: return TPlayKey::kUp;
        case TTerminalKey::kDown: return TPlayKey::kDown;
        case TTerminalKey::kPageUp: return TPlayKey::kPageUp;
        case TTerminalKey::kPageDown: return TPlayKey::kPageDown;
        case TTerminalKey::kRight: return TPlayKey::kRight;
        case TTerminalKey::kLeft: return TPlayKey::kLeft;
        case TTerminalKey::kSpace: return TPlayKey::kSpace;
        default: return std::nullopt;
    }
}

// The time a sound has sounded: its pauses left out.
class TSoundingTime {
public:
    void Pause(bool paused) {
        if (paused == pausedAt.has_value()) return;
        if (paused) {
            pausedAt = TClock::now();
        } else {
            pausedFor += TClock::now() - *pausedAt;
            pausedAt.reset();
        }
    }
    double Seconds() const {
        const auto now = pausedAt.value_or(TClock::now());
        return std::chrono::duration<double>(now - start - pausedFor).count();
    }

private:
    TClock::time_point start = TClock::now();
    TClock::duration pausedFor{};
    std::optional<TClock::time_point> pausedAt;
};

class TPlayProgress : public TPlayWait {
public:
    TPlayProgress(std::string shownName, bool show, bool keysWanted, TTerminal& terminal)
        : shownName(std::move(shownName)), show(show), keysWanted(keysWanted), terminal(terminal) {}

    void Wait(TSoundInProgress& sound) override {
        TInterruptAsStop interrupt;
        TRateKeys keys(sound);
        if (keysWanted && !keys.Active())
            terminal.Complain("no rate keys (" + WhyNoKeys(sound) +
                              "): playing once at the file's rate");
        // Only a live sound takes the keys; without them Ctrl-C stays an
        // interrupt.
        std::optional<TKeyboard> keyboard;
        if (keysWanted && keys.Active()) keyboard.emplace();
        TSoundingTime sounding;
        if (show) ShowStart(sound, keys);
        Draw(sound, keys, sounding);
        for (;;) {
            bool ended = false;
            if (keyboard) {
                for (const TTerminalKey key : keyboard->Read(kSlice)) Act(key, sound, keys);
                ended = sound.WaitUpTo(std::chrono::milliseconds(0));
            } else {
                ended = sound.WaitUpTo(kSlice);
            }
            if (ended) break;
            if (interrupted && !sound.Stopped()) {
                sound.Stop();
                byInterrupt = true;
            }
            sounding.Pause(keys.Paused());
            Draw(sound, keys, sounding);
        }
        if (!show) return;
        if (sound.Stopped()) Put(drawn + "  stopped");
        std::cerr << '\n';
    }

    // Ended by SIGINT rather than by a key.
    bool Interrupted() const { return byInterrupt; }
    // Ended by Ctrl-C typed as a key.
    bool EndedByCtrlC() const { return byCtrlC; }

private:
    static constexpr std::chrono::milliseconds kSlice{50};

    void ShowStart(const TSoundInProgress& sound, const TRateKeys& keys) const {
        std::cerr << "Playing " << shownName << ": " << sound.Rate() << " Hz, "
                  << Clock(sound.Seconds());
        if (!keys.Active()) {
            std::cerr << '\n';
            return;
        }
        const bool loops = sound.Live()->Loops();
        std::cerr << (loops ? ", over and over\n" : "\n")
                  << "Up/Down: a semitone, PgUp/PgDn: an octave, Right/Left: a tenth, "
                     "Space: pause, q or Enter: end\n";
    }

    void Act(TTerminalKey key, TSoundInProgress& sound, TRateKeys& keys) {
        if (key == TTerminalKey::kEnd || key == TTerminalKey::kInterrupt) {
            byCtrlC = byCtrlC || key == TTerminalKey::kInterrupt;
            sound.Stop();
        } else if (key == TTerminalKey::kSuspend) {
            TKeyboard::Suspend();
            drawn.clear();  // the shell wrote over the line meanwhile
            onScreen = 0;
        } else if (const auto playKey = PlayKeyOf(key)) {
            keys.Press(*playKey);
        }
    }

    // Drawn anew only when the shown text changes; a shorter line is padded
    // over the longer one before it.
    void Draw(const TSoundInProgress& sound, const TRateKeys& keys, const TSoundingTime& sounding) {
        if (!show) return;
        const double elapsed = sounding.Seconds();
        std::string line;
        if (keys.Active()) {
            line = Clock(elapsed) + "  " + std::to_string(keys.Rate()) + " Hz";
            if (keys.Paused()) line += "  paused";
        } else {
            line = Clock(std::min(elapsed, sound.Seconds())) + " / " + Clock(sound.Seconds());
        }
        if (line == drawn) return;
        Put(line);
        drawn = std::move(line);
    }

    // `line` over the one on the screen, padded over what is longer of it.
    void Put(const std::string& line) {
        std::string padded = line;
        if (padded.size() < onScreen) padded.resize(onScreen, ' ');
        std::cerr << '\r' << padded << std::flush;
        onScreen = line.size();
    }

    std::string shownName;
    bool show;
    bool keysWanted;
    TTerminal& terminal;
    bool byInterrupt = false;
    bool byCtrlC = false;
    std::string drawn;
    std::size_t onScreen = 0;  // characters of the line that matter
};

// "A4 +3 cents (441.2 Hz)".
std::string PitchText(const TPitch& pitch) {
    char text[64];
    std::snprintf(text, sizeof text, " %+ld cents (%.1f Hz)", std::lround(pitch.cents), pitch.hz);
    return pitch.note + text;
}

}  // namespace

int RunPlayCommand(const TCliOptions& options, TTerminal& terminal) {
    const std::string& path = options.files.front();
    if (const std::string folder = FolderOperandText(path, ""); !folder.empty())
        throw TUsageError(folder);
    FileType type = OperandType(options.sourceType, path, "--type");
    if (!options.sourceType) {
        if (const auto content = ContentTypeNotItsName({path, FileNameOfPath(path), ""})) {
            terminal.Complain(ReadByContentText(path, *content));
            type = *content;
        }
    }
    // The run reports its own failures (load, device, blocks); the count of
    // them tells whether anything went wrong on the way.
    const unsigned before = terminal.Failures();
    const bool keys = TKeyboard::Available();
    const TPlayMode mode = !keys          ? TPlayMode::kOnce
                           : options.once ? TPlayMode::kLiveOnce
                                          : TPlayMode::kLiveLoop;
    const bool show = TTerminal::ErrorIsTerminal();
    TPlayProgress progress(Printable(path), show, keys, terminal);
    const TPlayOutcome outcome = PlaySourceFile(path, type, options.rate, &progress, mode, {},
                                                options.unsignedRaw, terminal.Question());
    if (outcome.result == TPlayOutcome::kFailed) return kExitFailed;
    if (show && outcome.pitch)
        terminal.SayOnError(std::to_string(outcome.rate) + " Hz: " + PitchText(*outcome.pitch));
    terminal.Print(std::to_string(outcome.rate) + "\n");
    if (progress.Interrupted()) {
        std::cerr.flush();
        std::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return kExitInterrupted;  // only if the signal could not end us
    }
    if (progress.EndedByCtrlC()) return kExitInterrupted;
    return terminal.Failures() == before ? kExitConverted : kExitFailed;
}
