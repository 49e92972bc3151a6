/*
 * Gives benchmark programs their common steps: reading options, making a working directory and
 * test files, copying a file block by block, and running a command while measuring its time and
 * memory. Fail ends the whole program, so the helpers that call it return only on success and
 * their callers have no error to check. WriteNoiseFile writes any given head, such as one from
 * WavHeader, before its data. The code relies on Linux for /proc and for the unit of the memory
 * figure.
 */
#include "benchsupport.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/endian.h"

// Ends through std::exit, which does not destroy the callers' local objects, so cleanup left to
// destructors on the stack does not happen.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Sorts its own copy, so the caller's order stays. An even count takes the mean of the middle two:
// 1, 3, 2, 10 gives 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TBenchOptions ParseBenchOptions(int argc, char** argv, TBenchOptions defaults,
                                const std::vector<std::string>& extra, const std::string& usage) {
    TBenchOptions options = std::move(defaults);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The names in `extra` are given without the dashes, and their values are stored under the
        // same bare names.
        const bool known = arg == "--megabytes" || arg == "--repeats" || arg == "--dir" ||
                           std::find(extra.begin(), extra.end(), arg.substr(2)) != extra.end();
        if (!known || arg.rfind("--", 0) != 0 || i + 1 >= argc) Fail("usage: " + usage);
        // Each option takes the next argument as its value, whatever it looks like; the test above
        // made sure there is one.
        const std::string value = argv[++i];
        if (arg == "--megabytes")
            options.megabytes = static_cast<std::uint32_t>(std::atoi(value.c_str()));
        else if (arg == "--repeats")
            options.repeats = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--dir")
            options.base = value;
        else
            options.values[arg.substr(2)] = value;
    }
    if (options.megabytes == 0 || options.megabytes > 2000) Fail("--megabytes must be 1 to 2000");
    return options;
}

std::filesystem::path MakeBenchDirectory(const std::filesystem::path& base,
                                         const std::string& prefix) {
    // mkdtemp replaces the six X in place, so the name must be a writable string and comes back as
    // the real one. `base` has to exist already.
    std::string name = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) Fail("cannot create a directory in " + base.string());
    return name;
}

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::vector<std::uint8_t> WavHeader(const std::array<std::uint8_t, 16>& format,
                                    std::uint32_t dataBytes) {
    // 12 bytes of RIFF head, 24 of format chunk and 8 of data chunk head make 44. The RIFF size
    // leaves out its own first 8 bytes, so 1000 bytes of data give 1036.
    std::vector<std::uint8_t> header(44);
    std::memcpy(&header[0], "RIFF", 4);
    PutLE32(&header[4], dataBytes + 36);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    PutLE32(&header[16], 16);
    // The caller's 16 bytes fill offsets 20 to 35, the whole body of the format chunk.
    std::copy(format.begin(), format.end(), header.begin() + 20);
    std::memcpy(&header[36], "data", 4);
    PutLE32(&header[40], dataBytes);
    return header;
}

void WriteNoiseFile(const std::string& path, const std::vector<std::uint8_t>& head,
                    std::uint64_t dataBytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) Fail("cannot create " + path);
    if (!head.empty() && ::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()))
        Fail("cannot write " + path);
    std::vector<std::uint8_t> block(1 << 20);
    // The fixed start gives the same bytes on each run, which keeps runs comparable. It must not
    // be zero: the shifts and XORs below would then yield zeros for ever.
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    for (std::uint64_t done = 0; done < dataBytes;) {
        for (auto& byte : block) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            byte = static_cast<std::uint8_t>(seed);
        }
        // The last step may be shorter than a block: 1500000 bytes are written as 1048576 and then
        // 451424.
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), dataBytes - done));
        if (::write(fd, block.data(), step) != static_cast<ssize_t>(step))
            Fail("cannot write " + path);
        done += step;
    }
    // Checked because some file systems report a failed write only on closing.
    if (::close(fd) != 0) Fail("cannot write " + path);
}

void StreamingCopy(const std::string& from, const std::string& to, std::size_t blockBytes,
                   const std::function<void(std::uint8_t*, std::size_t)>& change, bool sync) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (in < 0 || out < 0) Fail("cannot open the copy's files");
    std::vector<std::uint8_t> block(blockBytes);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0) Fail("read failed");
        if (got == 0) break;
        // Changes the block in place before it is written. It may get fewer bytes than
        // `blockBytes`, at the end of the file or after a short read, so it must cope with any
        // length.
        if (change) change(block.data(), static_cast<std::size_t>(got));
        if (::write(out, block.data(), static_cast<std::size_t>(got)) != got) Fail("write failed");
    }
    // With `sync` the time of the call includes getting the data to the disk, not just into the
    // system's cache.
    if (sync && ::fsync(out) != 0) Fail("fsync failed");
    ::close(in);
    if (::close(out) != 0) Fail("close failed");
}

TProcessRun RunProcess(const std::vector<std::string>& argv) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) Fail("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        // The argument list must end with a null pointer. If the program cannot be started, the
        // child leaves with 127, which the parent treats as a failure.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    TProcessRun run;
    char block[256];
    // Reads to the end before waiting: a child with more output than the pipe holds would
    // otherwise block for ever. The end is seen only because the parent closed its own write end.
    for (ssize_t got; (got = ::read(pipeEnds[0], block, sizeof block)) > 0;)
        run.output.append(block, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, so earlier runs do not affect the peak.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(argv[0] + " failed");
    // Covers the child's start and exit as well as its work.
    run.seconds = Seconds(std::chrono::steady_clock::now() - start);
    run.peakKiB = usage.ru_maxrss;
    return run;
}
