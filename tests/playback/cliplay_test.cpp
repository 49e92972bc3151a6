// kestrelle-cli play as a user meets it: the real program, on SDL's disk
// driver or on a sound library that finds no device, in a fresh directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/waveerrors.h"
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
    TClock::duration took{};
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
        result.took = TClock::now() - start;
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
    const std::string tone = dir.File("tone.wav");  // a tenth of a second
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
    StalledFifo fifo(fifoPath, 30s);
    std::vector<std::string> env = DiskDevice("1");
    env.push_back("SDL_DISKAUDIOFILE=" + fifoPath);
    const Finished run = CliRun(dir, {"play", big}, env).WaitUpTo(20s);
    ASSERT_TRUE(WIFEXITED(run.status)) << "still playing after 20 s: " << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    const std::vector<std::string> lines = UserLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(WaveOutErrorText(kWaveStalled)), std::string::npos);
    // Two seconds of margin before the stall counts, one for the close.
    EXPECT_LT(run.took, 6s);
}

// A stopped and continued program (Ctrl-Z, fg) falls behind the clock
// through no fault of the device.
TEST_F(CliPlayTest, StoppedAndContinuedPlayIsNoStall) {
    const Bytes data = PatternBytes(22050);  // one second
    const std::string second = dir.File("second.wav");
    WriteBytes(second, fixture::Mono8Wav(22050, data));
    CliRun run(dir, {"play", second}, DiskDevice(nullptr));
    std::this_thread::sleep_for(300ms);
    run.Signal(SIGSTOP);
    std::this_thread::sleep_for(3s);  // more than the margin a device is given
    run.Signal(SIGCONT);
    const Finished finished = run.Wait();
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_TRUE(UserLines(finished.err).empty()) << finished.err;
}

// On a terminal: what plays, the progress line, and Ctrl-C typed at the
// terminal ends the sound and the program at once, by SIGINT.
TEST_F(CliPlayTest, OnATerminalShowsProgressAndCtrlCStopsAtOnce) {
    const Bytes data = PatternBytes(10 * 22050);  // ten seconds
    const std::string song = dir.File("song.wav");
    WriteBytes(song, fixture::Mono8Wav(22050, data));
    std::vector<std::string> env = Environment(DiskDevice(nullptr));
    std::vector<std::string> args = {KESTRELLE_CLI, "play", song};
    auto envp = Pointers(env);
    auto argv = Pointers(args);

    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Ctrl-C's default action, whatever this program was started with (a
        // background job ignores SIGINT, and the program keeps it ignored).
        ::signal(SIGINT, SIG_DFL);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
        ::execve(KESTRELLE_CLI, argv.data(), envp.data());
        ::_exit(127);
    }

    std::string shown;
    auto readFor = [&](TClock::duration limit, const std::string& until) {
        const auto end = TClock::now() + limit;
        while (TClock::now() < end && shown.find(until) == std::string::npos) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            char chunk[512];
            const ssize_t got = ::read(terminal, chunk, sizeof chunk);
            if (got <= 0) break;
            shown.append(chunk, static_cast<std::size_t>(got));
        }
    };
    readFor(5s, "0:00.5 / 0:10.0");
    const auto interrupted = TClock::now();
    ASSERT_EQ(::write(terminal, "\x03", 1), 1);
    int status = 0;
    readFor(2s, "stopped");
    ::waitpid(pid, &status, 0);
    const auto took = TClock::now() - interrupted;
    readFor(200ms, "\n\n");
    ::close(terminal);

    EXPECT_NE(shown.find("Playing " + song + ": 22050 Hz, 0:10.0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("0:00.5 / 0:10.0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("stopped"), std::string::npos) << shown;
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_LT(took, 1s);
    EXPECT_LT(ReadBytes(device).size(), data.size() / 2);
}

}  // namespace
