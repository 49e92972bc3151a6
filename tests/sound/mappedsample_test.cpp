// Samples carried byte for byte from a large file are not read into fresh
// memory: the buffer's segments are windows on a private mapping of the file.
// Such a buffer is laid out as a loaded one, takes no slots, keeps its writes
// to itself, and a save whose source file was cut short meanwhile fails
// instead of writing zeros in place of the lost bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/filemap.h"
#include "sound/conversion/convert.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

constexpr std::uint32_t kHeader = 44;

TEST(MappedBuffer, IsLaidOutAsALoadedBufferAndKeepsItsWritesToItself) {
    TempDir dir;
    const std::string path = dir.File("sample.wav");
    const std::uint32_t length = 3 * 64000 + 10;
    const Bytes file = fixture::Mono8Wav(8000, PatternBytes(length, 3));
    WriteBytes(path, file);
    TInputFile input;
    ASSERT_TRUE(input.Open(path));

    const std::uint64_t slotsBefore = SlotBytesHandedOut();
    auto mapping = TFileMapping::Map(input, kHeader, length);
    ASSERT_NE(mapping, nullptr);
    TBigBuffer buffer(std::move(mapping));
    EXPECT_EQ(SlotBytesHandedOut(), slotsBefore);
    EXPECT_EQ(SegmentSizes(buffer), (std::vector<std::uint32_t>{64000, 64000, 64000, 10}));
    EXPECT_EQ(BufferBytes(buffer), PatternBytes(length, 3));
    EXPECT_TRUE(buffer.Intact());

    // A write into a segment, and an append that grows the borrowed last
    // one: the buffer changes, the file does not.
    TBufferWalk walk(buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    ASSERT_TRUE(walk.Next(size, storage));
    storage[0] ^= 0xFF;
    TBigBuffer tail(5);
    {
        TBufferWalk fill(tail);
        ASSERT_TRUE(fill.Next(size, storage));
        std::fill_n(storage, size, 0x42);
    }
    buffer.Append(tail);
    Bytes expected = PatternBytes(length, 3);
    expected[0] ^= 0xFF;
    expected.insert(expected.end(), 5, 0x42);
    EXPECT_EQ(BufferBytes(buffer), expected);
    EXPECT_EQ(ReadBytes(path), file);
}

TEST(MappedBuffer, SmallSamplesAndFilesShorterThanTheRangeAreNotMapped) {
    TempDir dir;
    const std::string path = dir.File("short.wav");
    WriteBytes(path, fixture::Mono8Wav(8000, PatternBytes(1000, 1)));
    TInputFile input;
    ASSERT_TRUE(input.Open(path));
    EXPECT_EQ(TFileMapping::Map(input, kHeader, 1001), nullptr);
    EXPECT_EQ(TFileMapping::Map(input, kHeader, 0), nullptr);
    // Below the threshold a load reads into memory of its own.
    const std::uint64_t slotsBefore = SlotBytesHandedOut();
    auto buffer = LoadSampleData(input, kHeader, 1000, path);
    EXPECT_EQ(BufferBytes(*buffer), PatternBytes(1000, 1));
    EXPECT_EQ(SlotBytesHandedOut(), slotsBefore);  // a single short segment: heap
}

// The source is cut short between the load and the save. A .sam save reads
// the lost bytes itself (the guard gives it zeros), an .smp save hands them
// to the kernel (which fails the write); either way the save fails with the
// reason, leaves nothing behind, and the program goes on.
TEST(MappedBuffer, SourceCutShortBeforeTheSaveFailsItAndWritesNothing) {
    CapturingReporters reporters;
    TempDir dir;
    const std::uint32_t length = 40 * 64000 + 7;
    const std::string source = dir.File("source.wav");
    for (const char* destination : {"out.sam", "out.smp"}) {
        SCOPED_TRACE(destination);
        WriteBytes(source, fixture::Mono8Wav(8000, PatternBytes(length, 9)));
        const std::uint64_t slotsBefore = SlotBytesHandedOut();
        TWAVFile wav(source);
        ASSERT_EQ(wav.valid, 1);
        ASSERT_EQ(SlotBytesHandedOut(), slotsBefore) << "not mapped";
        std::filesystem::resize_file(source, 100000);

        TSAMFile sam;
        TSMPFile smp;
        sam.SetName(dir.File(destination));
        smp.SetName(dir.File(destination));
        if (std::string(destination) == "out.sam")
            ConvertWAVToSAM(wav, sam);
        else
            ConvertWAVToSMP(wav, smp);
        EXPECT_EQ(sam.valid & smp.valid, 0);
        const std::vector<ReportedFailure> errors =
            FailuresOf(sam.valid == 0 ? sam.outcome : smp.outcome);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, kErrWrite);
        EXPECT_EQ(errors[0].reason, kReasonSourceCut);
        EXPECT_FALSE(std::filesystem::exists(dir.File(destination)));
        EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"source.wav"});
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define KESTRELLE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRELLE_ASAN 1
#endif
#endif

bool DiedOfTheFault(int status) {
#if defined(KESTRELLE_ASAN)
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
#else
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
#endif
}

#if defined(KESTRELLE_ASAN)
constexpr const char* kFaultReport = "AddressSanitizer: BUS";
#else
constexpr const char* kFaultReport = "";
#endif

// The guard takes only faults in its own mappings: a bus error anywhere else
// still ends the program as it would without it (under AddressSanitizer,
// whose handler was there first, with its report).
TEST(MappedBufferDeathTest, FaultOutsideAGuardedMappingStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string guardedPath = dir.File("guarded.wav");
    const std::string otherPath = dir.File("other.bin");
    WriteBytes(guardedPath, fixture::Mono8Wav(8000, PatternBytes(2 << 20, 2)));
    WriteBytes(otherPath, PatternBytes(1 << 16, 3));
    EXPECT_EXIT(
        {
            TInputFile input;
            if (!input.Open(guardedPath)) std::exit(1);
            auto guardedMapping = TFileMapping::Map(input, kHeader, 2 << 20);
            if (guardedMapping == nullptr) std::exit(1);
            const int fd = ::open(otherPath.c_str(), O_RDONLY);
            auto* other = static_cast<volatile std::uint8_t*>(
                ::mmap(nullptr, 1 << 16, PROT_READ, MAP_PRIVATE, fd, 0));
            if (::ftruncate(::open(otherPath.c_str(), O_WRONLY), 0) != 0) std::exit(1);
            std::exit(other[4096] == 0 ? 2 : 3);
        },
        DiedOfTheFault, kFaultReport);
}

}  // namespace
