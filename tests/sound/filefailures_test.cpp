// What each of the three file classes does when the file system does not
// play along: unreadable or non-regular sources, unwritable destinations, a
// write that fails half way, samples too large for a buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

#include "platform/interrupt.h"
#include "sound/formats/sam.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

// Each load and save hands its outcome to the installed reporter, as the
// programs do, so that what a user would be told shows.
struct SampleFormat {
    const char* name;
    // Saves `samples` under `path` and returns `valid`.
    std::uint16_t (*save)(const std::string& path, const Bytes& samples);
    // Loads `path` and returns `valid`; `loaded` tells whether a buffer came.
    std::uint16_t (*load)(const std::string& path, bool& loaded);
};

template <typename T>
std::uint16_t Loaded(const T& object, bool& loaded) {
    loaded = object.buffer != nullptr;
    ReportOutcome(object.outcome);
    return object.valid;
}

std::uint16_t Saved(TSampleFile& object) {
    object.Save();
    ReportOutcome(object.outcome);
    return object.valid;
}

const SampleFormat kFormats[] = {
    {"Wav",
     [](const std::string& path, const Bytes& samples) {
         TWAVFile wav;
         wav.SetName(path);
         wav.SetData(NewBuffer(samples), TPCMWaveFormat::Mono8(8000));
         return Saved(wav);
     },
     [](const std::string& path, bool& loaded) { return Loaded(TWAVFile(path), loaded); }},
    {"Sam",
     [](const std::string& path, const Bytes& samples) {
         TSAMFile sam;
         sam.SetName(path);
         sam.buffer = NewBuffer(samples);
         return Saved(sam);
     },
     [](const std::string& path, bool& loaded) { return Loaded(TSAMFile(path), loaded); }},
    {"Smp",
     [](const std::string& path, const Bytes& samples) {
         TSMPFile smp;
         smp.SetName(path);
         smp.SetData(NewBuffer(samples), 8000);
         return Saved(smp);
     },
     [](const std::string& path, bool& loaded) { return Loaded(TSMPFile(path, 8000), loaded); }},
};

void PrintTo(const SampleFormat& format, std::ostream* os) { *os << format.name; }

class FileFailure : public ::testing::TestWithParam<SampleFormat> {
protected:
    // One failure of `code` naming `path`, and nothing else.
    void ExpectOnlyFailure(std::uint16_t code, const std::string& path) {
        ASSERT_EQ(reporters.errors.size(), 1u);
        EXPECT_EQ(reporters.errors[0].code, code);
        EXPECT_EQ(reporters.errors[0].fileName, path);
        EXPECT_TRUE(reporters.questions.empty());
        reporters.errors.clear();
    }

    CapturingReporters reporters;
    TempDir dir;
};

TEST_P(FileFailure, LoadOfAMissingOrNonRegularFileReportsCode1AtOnce) {
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer and an endless device would hang a reader (and
    // the test, until its bound ends it).
    for (const std::string& path :
         {dir.File("missing"), dir.Path().string(), fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        bool loaded = true;
        EXPECT_EQ(GetParam().load(path, loaded), 0);
        EXPECT_FALSE(loaded);
        ExpectOnlyFailure(kErrOpen, path);
    }
}

TEST_P(FileFailure, SaveThatCannotWriteReportsCode4AndLeavesNoFile) {
    const std::string fifo = dir.File("fifo without reader");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string cases[] = {
        "/dev/full",                  // created, then every write fails
        dir.File("no such dir/out"),  // cannot be created
        dir.Path().string(),          // a directory
        fifo,                         // nobody reads: must not hang
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetParam().save(path, PatternBytes(64000 + 100)), 0);
        ExpectOnlyFailure(kErrWrite, path);
    }
    EXPECT_EQ(DirectoryEntries(dir.Path().string()),
              std::vector<std::string>{"fifo without reader"});
}

TEST_P(FileFailure, SaveToADeviceWritesThroughItWithoutReplacingIt) {
    EXPECT_EQ(GetParam().save("/dev/null", PatternBytes(100)), 1);
    EXPECT_TRUE(reporters.errors.empty());
    struct stat info;
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_P(FileFailure, WriteThatFailsHalfWayLeavesTheOldFileAsItWas) {
    const std::string path = dir.File("existing");
    const Bytes original = PatternBytes(3000, 99);
    WriteBytes(path, original);

    // A file-size limit makes the write fail after the new file was created;
    // it holds for the child process only.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallInterruptCleanup();  // as the programs start: SIGXFSZ ignored
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CapturingReporters inChild;
        const bool reported = GetParam().save(path, PatternBytes(64000 + 100)) == 0 &&
                              inChild.ErrorCodes() == std::vector<std::uint16_t>{kErrWrite};
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save was not reported as failed with code 4";
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"existing"});
}

INSTANTIATE_TEST_SUITE_P(Formats, FileFailure, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A sample of 2 GiB or more cannot be counted by a buffer. Sparse files make
// such sizes cheap; the load must refuse them rather than come back empty or
// cut.
TEST(HugeSample, IsRefusedWithCode1InsteadOfLoadingPartOfIt) {
    CapturingReporters reporters;
    TempDir dir;
    const std::uint64_t tooMany = std::uint64_t{std::numeric_limits<std::int32_t>::max()} + 1;

    Bytes wavHeader = fixture::Mono8Wav(8000, {});
    fixture::PutLE(wavHeader, 40, 0xFFFFFFFF, 4);  // "data" declares 4 GiB
    fixture::SmpHeader smp;
    smp.length = 0xFFFFFFFF;
    const Bytes smpHeader = fixture::Smp(smp, {});

    struct Case {
        const char* name;
        Bytes header;
        std::uint16_t (*load)(const std::string&, bool&);
    };
    const Case cases[] = {{"huge.wav", wavHeader, kFormats[0].load},
                          {"huge.sam", {}, kFormats[1].load},
                          {"huge.smp", smpHeader, kFormats[2].load}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        WriteBytes(path, c.header);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.header.size() + tooMany)), 0);
        bool loaded = true;
        EXPECT_EQ(c.load(path, loaded), 0);
        EXPECT_FALSE(loaded);
        ASSERT_EQ(reporters.errors.size(), 1u);
        EXPECT_EQ(reporters.errors[0].code, kErrOpen);
        reporters.errors.clear();
    }
}

}  // namespace
