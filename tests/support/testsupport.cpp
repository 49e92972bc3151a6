/*
 * Gives the test programs their surroundings and their helpers. The environment is set and one
 * folder made for the whole program before the tests run; each TempDir is then a folder inside it,
 * and FatMount builds its image and mount point in such a folder. The folder's path travels to
 * child processes in an environment variable, and only the process that made it removes it. The
 * rest moves bytes between vectors, files and segmented buffers, and records what the sound code
 * reports.
 */
#include "testsupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "sound/sample/errors.h"

// The last argument 0 keeps a value already set, so another driver can be chosen from outside. It
// has to run before SDL or Qt reads these variables.
void UseHeadlessDevices() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "disk", 0);
    ::setenv("SDL_DISKAUDIODELAY", "1", 0);
    ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
}

namespace {

// Where the program's folder is, for the children of its death tests, which
// inherit the environment.
constexpr const char* kTestFolderVariable = "KESTRELLE_TEST_FOLDER";

// The constructor of TTestFolder puts the process id and a dash after this prefix, and
// RemoveFoldersOfEndedPrograms reads them back; the two must agree.
constexpr const char* kFolderPrefix = "kestrelle-test-";

// What programs ended by a signal, a timeout or a sanitizer's abort left
// behind: the folders (named for their programs' ids) of this user's test
// programs that are gone.
void RemoveFoldersOfEndedPrograms(const std::filesystem::path& temporary) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kFolderPrefix)) continue;
        char* end = nullptr;
        // "kestrelle-test-4121-abcdef" gives 4121 with `end` at the dash. A name without a number
        // gives 0 and is skipped, which also keeps 0 and negative ids, meaning process groups,
        // away from kill.
        const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), &end, 10);
        struct stat info;
        // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test and
        // is left alone.
        if (pid <= 0 || *end != '-' || ::lstat(entry.path().c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // Signal 0 only asks whether the process exists. Only ESRCH proves it gone: EPERM means
        // that it runs as another user. A reused id just keeps the folder for now.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

// The folder, removed by the process that made it as it ends (a forked
// child that ends with exit() runs this too, and leaves it alone).
class TTestFolder {
public:
    TTestFolder() {
        // A child uses its parent's folder. `owner` stays -1, which no process id equals, so the
        // destructor removes nothing.
        if (const char* inherited = std::getenv(kTestFolderVariable)) {
            path = inherited;
            return;
        }
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        RemoveFoldersOfEndedPrograms(temporary);
        std::string name =
            (temporary / (kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
        // mkdtemp writes the chosen letters over the X's in `name`, which is the real path from
        // here on.
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // Others may pass through to a folder a test opens to them (one that
        // runs the program as another user), but not list it.
        ::chmod(name.c_str(), 0711);
        path = name;
        owner = ::getpid();
        ::setenv(kTestFolderVariable, name.c_str(), 1);
        // Qt makes /tmp/runtime-$USER, which stays, where no runtime folder
        // is given; the window programs the tests start inherit this one.
        const std::string runtime = name + "/runtime";
        // A runtime folder that is already set is kept. A new one is closed to others (0700), as
        // the XDG rules demand.
        if (std::getenv("XDG_RUNTIME_DIR") == nullptr && ::mkdir(runtime.c_str(), 0700) == 0)
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~TTestFolder() {
        // A forked child holds a copy of this object with the parent's id in `owner`, so the ids
        // differ there.
        if (owner != ::getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
    pid_t owner = -1;
};

const TTestFolder& TestFolder() {
    // Made on the first call and destroyed at a normal exit. A program killed by a signal never
    // gets that far, and a later one clears up after it.
    static const TTestFolder folder;
    return folder;
}

}  // namespace

// Called early from main, so that the variable is set before a test starts a child.
void UseOneTestFolder() { TestFolder(); }

TempDir::TempDir() {
    std::string templ = (TestFolder().Path() / "XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = templ;
}

TempDir::~TempDir() {
    // A destructor must not throw, so a failed removal is passed over.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// An empty answer means that others can get there. For /tmp/a/b it looks at /, /tmp and /tmp/a,
// outermost first, and names the first obstacle; the permissions of b itself are not looked at.
std::string WhyOthersCannotReach(const std::filesystem::path& path) {
    const std::filesystem::path whole = std::filesystem::absolute(path);
    std::filesystem::path folder;
    for (const auto& part : whole.parent_path()) {
        folder /= part;
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0) return "cannot look at " + folder.string();
        if ((info.st_mode & S_IXOTH) == 0)
            return "other users cannot pass through " + folder.string() + " on the way to " +
                   whole.string();
    }
    return {};
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // In blocks: a byte at a time through an iterator takes seconds for a
    // few megabytes in the sanitizer build. (No size asked first: a FIFO or
    // a file in /proc has none.)
    Bytes bytes;
    char block[65536];
    // The last, short read sets the fail state but still has bytes in gcount: 70000 bytes come as
    // 65536 and 4464. So only bad(), not fail(), tells of an error afterwards.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.insert(bytes.end(), block, block + in.gcount());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    // symlink_status looks at the link itself, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// The names come in no particular order; sort them before comparing with a fixed list.
std::vector<std::string> DirectoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// The iterator's own descriptor is counted too, so compare two counts rather than rely on one.
std::size_t OpenFileCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The term i * 7 repeats every 256 bytes; the step of 13 every 64000 makes later stretches differ.
// With seed 0, byte 0 is 0 but byte 64000 is 13, so swapped blocks show up.
Bytes PatternBytes(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 64000 * 13);
    return bytes;
}

// The caller owns the buffer. `done` carries the position in `bytes` from one segment to the next;
// BufferBytes is the way back.
TBigBuffer* NewBuffer(const Bytes& bytes) {
    auto* buffer = new TBigBuffer(static_cast<std::int32_t>(bytes.size()));
    TBufferWalk walk(*buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    std::size_t done = 0;
    while (walk.Next(length, storage)) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), length, storage);
        done += length;
    }
    return buffer;
}

Bytes BufferBytes(TBigBuffer& buffer) {
    Bytes bytes;
    TBufferWalk walk(buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(length, storage)) bytes.insert(bytes.end(), storage, storage + length);
    return bytes;
}

std::vector<std::uint32_t> SegmentSizes(TBigBuffer& buffer) {
    std::vector<std::uint32_t> sizes;
    TBufferWalk walk(buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(length, storage)) sizes.push_back(length);
    return sizes;
}

// Flipping the top bit turns unsigned 8-bit samples into signed ones and back: 0x80 becomes 0x00,
// and 0x00 becomes 0x80. Twice gives the original.
Bytes Inverted(Bytes bytes) {
    for (auto& byte : bytes) byte ^= 0x80u;
    return bytes;
}

// Same form as the errors CapturingReporters collects, with the mmError field 0, so both can be
// compared alike.
std::vector<ReportedFailure> FailuresOf(const TSoundOutcome& outcome) {
    if (!outcome.failure) return {};
    const TXFile& failure = *outcome.failure;
    return {{failure.code, failure.fileName, 0, failure.reason}};
}

// Both functions hold `this`, so the object must stay where it is until its destructor replaces
// them with empty ones.
CapturingReporters::CapturingReporters() {
    InstallReporters(
        nullptr,
        [this](const TXSound& question) -> std::uint16_t {
            auto* asked = dynamic_cast<const TXQuestion*>(&question);
            // A question of another type is noted with an empty name, so `questions` has one entry
            // for each time asked.
            questions.push_back(asked ? asked->fileName : std::string());
            // Prepared answers are used up in order; after the last one the answer is no.
            if (answers.empty()) return kAnswerNo;
            const std::uint16_t answer = answers.front();
            answers.pop_front();
            return answer;
        },
        [this](const TXSound& failure) {
            ReportedFailure seen{failure.code, {}, 0};
            if (auto* file = dynamic_cast<const TXFile*>(&failure)) {
                seen.fileName = file->fileName;
                seen.reason = file->reason;
            }
            if (auto* mm = dynamic_cast<const TXMM*>(&failure)) seen.mmError = mm->mmError;
            errors.push_back(seen);
        });
}

CapturingReporters::~CapturingReporters() { InstallReporters(nullptr, {}, {}); }

std::vector<std::uint16_t> CapturingReporters::ErrorCodes() const {
    std::vector<std::uint16_t> codes;
    for (const auto& e : errors) codes.push_back(e.code);
    return codes;
}

namespace {

// Runs `command` through the shell with its output thrown away; true on
// exit status 0.
bool Succeeds(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// Does not throw when a tool or permission is lacking: the first step that fails leaves its reason
// in `why` and `mounted` unset. `mountPoint` is built from `work`, which must therefore be
// declared before it.
FatMount::FatMount() : mountPoint(work.Path() / "fat") {
    std::filesystem::create_directory(mountPoint);
    const std::string image = work.File("fat.img");
    if (!Succeeds("command -v mkfs.vfat || test -x /usr/sbin/mkfs.vfat") ||
        !Succeeds("command -v fusefat")) {
        why = "mkfs.vfat (dosfstools) or fusefat is not installed";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = "/dev/fuse cannot be opened here";
        return;
    }
    // /usr/sbin is added because an ordinary user's PATH often lacks it.
    if (!Succeeds("truncate -s 4M '" + image + "' && PATH=$PATH:/usr/sbin mkfs.vfat '" + image +
                  "'")) {
        why = "mkfs.vfat could not make an image";
        return;
    }
    if (!Succeeds("fusefat -o rw+ '" + image + "' '" + mountPoint.string() + "'")) {
        why = "fusefat could not mount the image (FUSE not allowed here?)";
        return;
    }
    mounted = true;
}

// This body runs before the members are destroyed, so the image is unmounted before `work` removes
// its folder. umount is tried only if fusermount fails.
FatMount::~FatMount() {
    if (!mounted) return;
    const std::string point = mountPoint.string();
    if (!Succeeds("fusermount -u '" + point + "'")) Succeeds("umount '" + point + "'");
}
