// play: one file, as the Play button plays it.
//
// On a terminal the file, its rate and length stand on standard error and a
// progress line (elapsed / total) follows the sound. Ctrl-C while the sound
// plays stops it at once; the program then ends by SIGINT, as an interrupted
// program should, so the shell sees status 130 and a script's loop stops too.

#include "commands/play.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "commands.h"
#include "sound/waveout.h"

namespace {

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

class TPlayProgress : public TPlayWait {
public:
    TPlayProgress(std::string shownName, bool show) : shownName(std::move(shownName)), show(show) {}

    void Wait(TSoundInProgress& sound) override {
        TInterruptAsStop interrupt;
        if (show)
            std::cerr << "Playing " << shownName << ": " << sound.Rate() << " Hz, "
                      << Clock(sound.Seconds()) << '\n';
        Draw(sound, 0);
        while (!sound.WaitUpTo(kSlice)) {
            if (interrupted) sound.Stop();
            Draw(sound, std::min(sound.SecondsSinceStart(), sound.Seconds()));
        }
        if (!show) return;
        if (sound.Stopped())
            std::cerr << "  stopped\n";
        else
            std::cerr << '\n';
    }

private:
    static constexpr std::chrono::milliseconds kSlice{50};

    // Drawn anew only when the shown text changes.
    void Draw(const TSoundInProgress& sound, double elapsed) {
        if (!show) return;
        std::string line = Clock(elapsed) + " / " + Clock(sound.Seconds());
        if (line == drawn) return;
        std::cerr << '\r' << line << std::flush;
        drawn = std::move(line);
    }

    std::string shownName;
    bool show;
    std::string drawn;
};

}  // namespace

int RunPlayCommand(const TCliOptions& options, TTerminal& terminal) {
    const std::string& path = options.files.front();
    const FileType type = ResolveType(options.sourceType, path, "--type");
    // The run reports its own failures (load, device, blocks); the count of
    // them tells whether anything went wrong on the way.
    const unsigned before = terminal.Failures();
    TPlayProgress progress(Printable(path), TTerminal::ErrorIsTerminal());
    const TPlayOutcome outcome = PlaySourceFile(path, type, options.rate, &progress);
    if (outcome.result == TPlayOutcome::kStopped) {
        std::cerr.flush();
        std::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return 128 + SIGINT;  // only if the signal could not end us
    }
    if (outcome.result == TPlayOutcome::kFailed) return kExitFailed;
    return terminal.Failures() == before ? kExitConverted : kExitFailed;
}
