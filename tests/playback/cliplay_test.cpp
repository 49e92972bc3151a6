// kestrelle-cli play as a user meets it: the real program, on SDL's disk
// driver or on a sound library that finds no device, in a fresh directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/waveerrors.h"
#include "sound/playback/waveout.h"
#include "support/fixtures.h"
#include "support/stalledfifo.h"
#include "support/testsupport.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment of this process with `changes` ("NAME=value" sets,
// "NAME" alone removes).
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(entries, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        if (change.find('=') != std::string::npos) entries.push_back(change);
    }
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

struct Finished {
    int status = 0;
    std::string out;
    std::string err;
};

// One run of kestrelle-cli with its streams in files of `dir`.
class CliRun {
public:
    CliRun(const TempDir& dir, std::vector<std::string> args,
           const std::vector<std::string>& environment)
        : outPath(dir.File("stdout.txt")), errPath(dir.File("stderr.txt")) {
        args.insert(args.begin(), KESTRELLE_CLI);
        std::vector<std::string> env = Environment(environment);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        start = TClock::now();
        const int failed = posix_spawn(&pid, KESTRELLE_CLI, &files, nullptr, Pointers(args).data(),
                                       Pointers(env).data());
        posix_spawn_file_actions_destroy(&files);
        EXPECT_EQ(failed, 0);
    }

    void Signal(int signal) const { ::kill(pid, signal); }

    Finished Wait() const {
        Finished result;
        ::waitpid(pid, &result.status, 0);
        return Collect(result);
    }

    // As Wait, for at most `limit`; a program still running then is killed
    // (SIGKILL), and the result says so.
    Finished WaitUpTo(TClock::duration limit) const {
        Finished result;
        while (::waitpid(pid, &result.status, WNOHANG) == 0) {
            if (TClock::now() - start > limit) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &result.status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        return Collect(result);
    }

private:
    Finished Collect(Finished& result) const {
        result.out = ReadText(outPath);
        result.err = ReadText(errPath);
        return result;
    }

    std::string outPath, errPath;
    pid_t pid = -1;
    TClock::time_point start;
};

// SDL's disk driver logs where it writes; that is the test's device, not
// something a user sees.
std::vector<std::string> UserLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("CRITICAL: ", 0) != 0) lines.push_back(line);
    return lines;
}

class CliPlayTest : public ::testing::Test {
protected:
    CliPlayTest() { WriteBytes(tone, fixture::Mono8Wav(22050, PatternBytes(2205))); }

    // The disk driver, writing into the directory, paced as given.
    std::vector<std::string> DiskDevice(const char* delay) const {
        std::vector<std::string> env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + device};
        env.push_back(delay != nullptr ? std::string("SDL_DISKAUDIODELAY=") + delay
                                       : "SDL_DISKAUDIODELAY");
        return env;
    }

    TempDir dir;
    const std::string tone = dir.File("tone.wav");  // a tenth of a second at 22050 Hz
    const std::string device = dir.File("device.raw");
};

// Converting and describing files never maps the sound library and all that
// it links; playing does, which shows that the check sees it.
TEST_F(CliPlayTest, OnlyPlayLoadsTheSoundLibrary) {
    const struct {
        std::vector<std::string> args;
        bool loadsSdl;
    } cases[] = {
        {{"--version"}, false},
        {{"info", tone}, false},
        {{"convert", tone, "-o", dir.File("tone.sam")}, false},
        {{"play", tone}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> env = DiskDevice("1");
        env.push_back("LD_DEBUG=libs");
        const Finished run = CliRun(dir, c.args, env).Wait();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("libSDL2") != std::string::npos, c.loadsSdl);
    }
}

// ALSA, finding no such device, writes lines of its own to standard error.
TEST_F(CliPlayTest, NoDeviceShowsOneMessageAndNoneOfTheSoundLibrarys) {
    const Finished run =
        CliRun(dir, {"play", tone}, {"SDL_AUDIODRIVER=alsa", "AUDIODEV=kestrelle-no-such-device"})
            .Wait();
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    ASSERT_EQ(UserLines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(WaveOutErrorText(kWaveNoDevice)), std::string::npos) << run.err;
}

// The disk driver at a delay of four seconds a period takes 1 KB in the time
// the 200 KB sound should play.
TEST_F(CliPlayTest, StalledDeviceIsAFailureWithAMessage) {
    const std::string big = dir.File("big.wav");
    WriteBytes(big, fixture::Mono8Wav(22050, PatternBytes(200000)));
    const Finished run = CliRun(dir, {"play", big}, DiskDevice("4000")).Wait();
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    const std::vector<std::string> lines = UserLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(WaveOutErrorText(kWaveStalled)), std::string::npos);
    EXPECT_LT(ReadBytes(device).size(), 20000u);
}

// A sound system that never lets go of its device (the disk driver's write
// into a full FIFO that nobody reads does not return): the stall is reported
// and the program ends soon after.
TEST_F(CliPlayTest, DeviceThatNeverLetsGoEndsThePlaySoonAfterTheMessage) {
    const std::string big = dir.File("big.wav");
    WriteBytes(big, fixture::Mono8Wav(22050, PatternBytes(200000)));
    const std::string fifoPath = dir.File("device.fifo");
    StalledFifo fifo(fifoPath, 60s);
    std::vector<std::string> env = DiskDevice("1");
    env.push_back("SDL_DISKAUDIOFILE=" + fifoPath);
    const Finished run = CliRun(dir, {"play", big}, env).WaitUpTo(90s);
    ASSERT_TRUE(WIFEXITED(run.status)) << "still playing after 90 s: " << run.err;
    EXPECT_FALSE(fifo.Rescued()) << "the program waited for the device to let go";
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    const std::vector<std::string> lines = UserLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(WaveOutErrorText(kWaveStalled)), std::string::npos);
}

// A stopped and continued program (Ctrl-Z, fg) falls behind the clock
// through no fault of the device.
TEST_F(CliPlayTest, StoppedAndContinuedPlayIsNoStall) {
    const Bytes data = PatternBytes(22050);  // one second
    const std::string second = dir.File("second.wav");
    WriteBytes(second, fixture::Mono8Wav(22050, data));
    CliRun run(dir, {"play", second}, DiskDevice(nullptr));
    // Stopped once the sound has begun to reach the device (within a minute).
    const auto playing = [&] {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(device, missing);
        return !missing && size > 0;
    };
    for (int tries = 0; tries < 6000 && !playing(); ++tries) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(playing()) << "no sound within a minute";
    run.Signal(SIGSTOP);
    std::this_thread::sleep_for(3s);  // more than the margin a device is given
    run.Signal(SIGCONT);
    const Finished finished = run.Wait();
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_TRUE(UserLines(finished.err).empty()) << finished.err;
}

// kestrelle-cli play on a pseudo-terminal of its own: standard error is the
// terminal, and so is standard input unless `keys` is false (it is then
// /dev/null); standard output goes to a file. Ctrl-C has its default action,
// whatever this program was started with (a background job ignores SIGINT,
// and the program keeps it ignored).
class TerminalRun {
public:
    // `program` is kestrelle-cli, or a shell that runs it.
    TerminalRun(const TempDir& dir, std::vector<std::string> args,
                const std::vector<std::string>& environment, bool keys = true,
                const char* program = KESTRELLE_CLI)
        : outPath(dir.File("stdout.txt")) {
        args.insert(args.begin(), program);
        std::vector<std::string> env = Environment(environment);
        auto envp = Pointers(env);
        auto argv = Pointers(args);
        start = TClock::now();
        pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::signal(SIGINT, SIG_DFL);
            sigset_t interrupt;
            sigemptyset(&interrupt);
            sigaddset(&interrupt, SIGINT);
            ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            if (!keys) ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::execve(program, argv.data(), envp.data());
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
    }
    ~TerminalRun() {
        if (pid > 0 && !waited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (terminal >= 0) ::close(terminal);
    }

    // Reads what the terminal shows until `until` has been shown or `limit`
    // has passed; true when it was shown.
    // `limit` only keeps a test that fails from hanging: what is waited for
    // ends the wait, so a loaded machine never meets it.
    bool ReadUntil(const std::string& until, TClock::duration limit = 60s) {
        const auto end = TClock::now() + limit;
        const std::size_t from = shown.size();
        while (shown.find(until, from) == std::string::npos && TClock::now() < end) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            char chunk[512];
            const ssize_t got = ::read(terminal, chunk, sizeof chunk);
            if (got <= 0) break;
            shown.append(chunk, static_cast<std::size_t>(got));
        }
        return shown.find(until, from) != std::string::npos;
    }
    void Type(const std::string& keys) const {
        ASSERT_EQ(::write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void Signal(int signal) const { ::kill(pid, signal); }
    // The terminal's modes as its program sees them.
    termios Modes() const {
        termios modes{};
        EXPECT_EQ(::tcgetattr(terminal, &modes), 0);
        return modes;
    }

    // The exit status, waiting at most `limit` (then the program is killed).
    int Wait(TClock::duration limit = 10s) {
        int status = 0;
        const auto end = TClock::now() + limit;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (TClock::now() > end) {
                ADD_FAILURE() << "still running after the limit; the terminal showed: " << shown;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            ReadUntil("\x01", 10ms);  // keeps the terminal drained meanwhile
        }
        waited = true;
        ReadUntil("\x01", 100ms);
        return status;
    }
    std::string Out() const { return ReadText(outPath); }

    std::string shown;
    TClock::time_point start;

private:
    std::string outPath;
    int terminal = -1;
    pid_t pid = -1;
    bool waited = false;
};

bool Cooked(const termios& modes) {
    const tcflag_t cooked = ICANON | ECHO | ISIG;
    return (modes.c_lflag & cooked) == cooked;
}

constexpr const char* kKeysLine = "Up/Down: a semitone";

// The keys move the rate while the sound goes on and on: each form of each
// key a terminal sends, sequences cut across writes included; the progress
// line shows the rate and the pause; Ctrl-C ends it with status 130, and the
// last rate stands alone on standard output. The terminal is raw meanwhile
// and cooked again afterwards.
TEST_F(CliPlayTest, OnATerminalTheKeysMoveTheRateAndTheLastRateGoesToStandardOutput) {
    TerminalRun run(dir, {"play", tone}, DiskDevice(nullptr));
    ASSERT_TRUE(run.ReadUntil(kKeysLine)) << run.shown;
    EXPECT_NE(run.shown.find("Playing " + tone + ": 22050 Hz, 0:00.1, over and over"),
              std::string::npos)
        << run.shown;
    EXPECT_FALSE(Cooked(run.Modes()));

    const struct {
        const char* bytes;
        double semitones;
    } keys[] = {
        {"\x1b[A", 1},                       // Up
        {"\x1bOA", 1},                       // Up, application mode
        {"\x1b[6~", -12},                    // Page Down
        {"\x1b[5~", 12},                     // Page Up
        {"\x1b[6~", -12},                    //
        {"\x1b[C", 0.1},                     // Right
        {"\x1b[1;2C", 0.1},                  // Shift-Right
        {"\x1bOD", -0.1},                    // Left
        {"\x1b[B", -1},                      // Down
        {"\x1b[", 0},                        // Up, in two writes
        {"A", 1},           {"x\x1b[Z", 0},  // neither a key nor a sequence of one
    };
    double semitones = 0;
    for (const auto& key : keys) {
        run.Type(key.bytes);
        semitones += key.semitones;
        const long rate = std::lround(22050 * std::exp2(semitones / 12));
        if (key.semitones != 0) {
            EXPECT_TRUE(run.ReadUntil(" " + std::to_string(rate) + " Hz")) << key.bytes;
        }
    }
    const long found = std::lround(22050 * std::exp2(semitones / 12));
    ASSERT_EQ(found, 12447);  // 22050 Hz, 9.9 semitones down
    run.Type(" ");
    EXPECT_TRUE(run.ReadUntil("12447 Hz  paused")) << run.shown;
    run.Type(" ");
    EXPECT_TRUE(run.ReadUntil("12447 Hz    ")) << "resumed, the line wiped: " << run.shown;
    run.Type("\x03");
    const int status = run.Wait();

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status << run.shown;
    EXPECT_EQ(run.Out(), "12447\n");
    EXPECT_NE(run.shown.find("12447 Hz  stopped"), std::string::npos) << run.shown;
    EXPECT_TRUE(Cooked(run.Modes()));
}

// q and Enter end the sound as Ctrl-C does, with status 0; --once plays the sound to its end
// and keeps the keys.
TEST_F(CliPlayTest, OnATerminalQAndEnterEndTheSoundAndOncePlaysToTheEnd) {
    for (const char* end : {"q", "\r"}) {
        SCOPED_TRACE(end);
        TerminalRun run(dir, {"play", tone}, DiskDevice(nullptr));
        ASSERT_TRUE(run.ReadUntil(kKeysLine)) << run.shown;
        run.Type("\x1b[A");
        ASSERT_TRUE(run.ReadUntil("23361 Hz")) << run.shown;
        run.Type(end);
        const int status = run.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(run.Out(), "23361\n");
    }
    TerminalRun once(dir, {"play", "--once", tone}, DiskDevice(nullptr));
    ASSERT_TRUE(once.ReadUntil(kKeysLine)) << once.shown;
    const int status = once.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(once.shown.find(kKeysLine), once.shown.find("over and over")) << "not looped";
    EXPECT_EQ(once.Out(), "22050\n");
    EXPECT_LT(ReadBytes(device).size(), 2 * kLivePlayRate) << "a tenth of a second, once";
}

// A shell loop of plays as a user writes one: q goes on to the next file,
// Ctrl-C ends the sound with status 130 after its rate, so `|| break` ends
// the loop there.
TEST_F(CliPlayTest, OnATerminalCtrlCEndsAShellLoopOfPlays) {
    const std::string script = "for f in 1 2 3; do '" KESTRELLE_CLI "' play '" + tone +
                               "' || { echo \"status $? at $f\"; break; }; done; echo done";
    TerminalRun run(dir, {"-c", script}, DiskDevice(nullptr), true, "/bin/sh");
    ASSERT_TRUE(run.ReadUntil(kKeysLine)) << run.shown;
    run.Type("q");
    ASSERT_TRUE(run.ReadUntil(kKeysLine)) << "the second play: " << run.shown;
    run.Type("\x03");
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.shown;
    EXPECT_EQ(run.Out(), "22050\n22050\nstatus 130 at 2\ndone\n") << run.shown;
    EXPECT_TRUE(Cooked(run.Modes()));
}

// Ended by a signal, the program gives the terminal its modes back first; the
// status still tells the signal.
TEST_F(CliPlayTest, EndedByASignalThePlayGivesTheTerminalBack) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TerminalRun run(dir, {"play", tone}, DiskDevice(nullptr));
        ASSERT_TRUE(run.ReadUntil(kKeysLine)) << run.shown;
        ASSERT_FALSE(Cooked(run.Modes()));
        run.Signal(signal);
        const int status = run.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(Cooked(run.Modes()));
    }
}

// Without keys to read (standard input elsewhere) the sound plays once at the
// file's own rate, as today: what plays and the progress line on the
// terminal, and Ctrl-C typed at the terminal ends the sound and the program
// at once, by SIGINT, after the rate.
TEST_F(CliPlayTest, WithoutKeysOnATerminalShowsProgressAndCtrlCStopsAtOnce) {
    const Bytes data = PatternBytes(10 * 22050);  // ten seconds
    const std::string song = dir.File("song.wav");
    WriteBytes(song, fixture::Mono8Wav(22050, data));
    TerminalRun run(dir, {"play", song}, DiskDevice(nullptr), false);

    EXPECT_TRUE(run.ReadUntil("0:00.5 / 0:10.0")) << run.shown;
    run.Type("\x03");
    EXPECT_TRUE(run.ReadUntil("stopped"));
    const int status = run.Wait();

    EXPECT_NE(run.shown.find("Playing " + song + ": 22050 Hz, 0:10.0"), std::string::npos)
        << run.shown;
    EXPECT_EQ(run.shown.find(kKeysLine), std::string::npos) << run.shown;
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(run.Out(), "22050\n");
    // At once: the device got less than half of the sound.
    EXPECT_LT(ReadBytes(device).size(), data.size() / 2);
}

}  // namespace
