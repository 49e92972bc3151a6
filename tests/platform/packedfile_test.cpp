// Unpacking a file packed whole: each packer's stream or archive gives back
// exactly what was packed, into a file without a name, never more than the
// bound allows, and a damaged or foreign one gives the reason.
#include "platform/packedfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/fixtures.h"
#include "support/packing.h"
#include "support/testsupport.h"

namespace {

using fixture::ZipEntry;

// The packed file `bytes` unpacked by UnpackFile at `mostBytes`.
struct Unpacking {
    TUnpackOutcome outcome;
    // Stays empty when UnpackFile leaves no open file behind, so an empty value also stands for a
    // failed unpacking.
    Bytes bytes;
    std::string reason;
    std::string link;  // where the unpacked file's descriptor leads
};

// Runs one unpacking from memory to memory: the packed bytes go through a real file, and the
// result is read back before the local TInputFile closes. The default bound of 1 << 30 bytes is
// far above any module packed here, so only a test that passes its own bound can meet it.
Unpacking Unpack(const Bytes& packed, std::uint64_t mostBytes = 1 << 30,
                 TUnpackBound bound = TUnpackBound::kRefuseMore) {
    TempDir dir;
    WriteBytes(dir.File("packed"), packed);
    TInputFile file;
    EXPECT_TRUE(file.Open(dir.File("packed")));
    TInputFile unpacked;
    Unpacking result;
    result.outcome = UnpackFile(file, mostBytes, unpacked, result.reason, bound);
    // A negative descriptor means there is nothing to read; bytes and link then keep their empty
    // defaults.
    if (unpacked.Descriptor() >= 0) {
        result.bytes.resize(unpacked.Length());
        // The count is compared as well, since a short read would leave the zeros from resize at
        // the end of the buffer.
        EXPECT_EQ(unpacked.ReadAt(0, result.bytes.data(), result.bytes.size()),
                  result.bytes.size());
        // Must be read while the file is open. On Linux this link ends in "(deleted)" once the
        // open file has no name in any directory.
        result.link =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(unpacked.Descriptor()));
    }
    return result;
}

// The temporary folder for one test, as $TMPDIR.
class TemporaryFolder {
public:
    TemporaryFolder() {
        const char* old = std::getenv("TMPDIR");
        // Copied before setenv runs, because changing the variable may invalidate the string
        // getenv returned.
        if (old != nullptr) previous = old;
        ::setenv("TMPDIR", folder.Path().c_str(), 1);
    }
    ~TemporaryFolder() {
        if (previous.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", previous.c_str(), 1);
    }
    const TempDir& Folder() const { return folder; }

private:
    // Constructed before the constructor body changes $TMPDIR and destroyed after the destructor
    // body has put the old value back.
    TempDir folder;
    // Empty when $TMPDIR was not set; the destructor then removes the variable instead of setting
    // it.
    std::string previous;
};

TEST(PackedFile, EachPackerGivesBackWhatItPackedIntoAFileWithoutAName) {
    const TemporaryFolder temporary;
    const Bytes module = PatternBytes(300000, 5);
    // The two gzip members hold bytes 0 to 999 and the remaining 299000, so a reader that stops
    // after the first member returns only 1000 bytes. In the last zip the module comes after three
    // text entries, so taking the first entry would fail.
    const struct {
        const char* name;
        Bytes packed;
    } cases[] = {
        {"gzip", fixture::Gzip(module)},
        {"gzip of two members",
         fixture::Cat({fixture::Gzip(fixture::Slice(module, 0, 1000)),
                       fixture::Gzip(fixture::Slice(module, 1000, 299000))})},
        {"bzip2", fixture::Bzip2(module)},
        {"xz", fixture::Xz(module)},
        {"zip", fixture::Zip({{"song.s3m", module}})},
        {"zip with notes first", fixture::Zip({{"README", fixture::Text("read me")},
                                               {"dir/FILE_ID.DIZ", fixture::Text("id")},
                                               {"song.txt", fixture::Text("text")},
                                               {"song.it", module}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPacker* packer = PackerOf(c.packed.data(), c.packed.size());
        ASSERT_NE(packer, nullptr);
        EXPECT_TRUE(packer->unpacked);
        const Unpacking result = Unpack(c.packed);
        ASSERT_EQ(result.outcome, TUnpackOutcome::kUnpacked) << result.reason;
        EXPECT_EQ(result.bytes, module);
        EXPECT_NE(result.link.find("(deleted)"), std::string::npos) << result.link;
        // Looked at after Unpack has returned, so a temporary file left under a name would still
        // be listed here.
        EXPECT_TRUE(DirectoryEntries(temporary.Folder().Path().string()).empty());
    }
}

// A file that unpacks to more than the bound stops there: refused, or cut
// there for a look at its start.
TEST(PackedFile, UnpackingStopsAtTheBound) {
    // 3 << 20 is 3145728 bytes, three times the bound of 1048576 used below.
    const Bytes module = PatternBytes(3 << 20, 1);
    const Bytes packed = fixture::Gzip(module);
    EXPECT_EQ(Unpack(packed, 1 << 20).outcome, TUnpackOutcome::kTooLarge);
    // The bound is inclusive: a result of exactly that many bytes is accepted.
    EXPECT_EQ(Unpack(packed, module.size()).outcome, TUnpackOutcome::kUnpacked);
    // With kCutThere the same overrun counts as unpacked, and the result is exactly the first
    // 1048576 bytes.
    const Unpacking start = Unpack(packed, 1 << 20, TUnpackBound::kCutThere);
    EXPECT_EQ(start.outcome, TUnpackOutcome::kUnpacked);
    EXPECT_EQ(start.bytes, fixture::Slice(module, 0, 1 << 20));
}

TEST(PackedFile, DamagedOrEmptyPackingsGiveTheReason) {
    Bytes cut = fixture::Gzip(PatternBytes(100000, 2));
    cut.resize(cut.size() / 2);
    Bytes corrupt = fixture::Xz(PatternBytes(100000, 3));
    // XOR with 0xFF flips every bit, so the byte changes whatever value it had.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    const struct {
        const char* name;
        Bytes packed;
        std::string reason;  // "" for libarchive's own word
    } cases[] = {
        {"gzip cut in half", cut, ""},
        {"xz with a byte changed", corrupt, ""},
        {"zip of notes alone", fixture::Zip({{"readme.txt", fixture::Text("hello")}}),
         "it holds no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Unpacking result = Unpack(c.packed);
        EXPECT_EQ(result.outcome, TUnpackOutcome::kFailed);
        EXPECT_FALSE(result.reason.empty());
        // The exact wording is compared only where the case gives one; the other cases need just
        // some reason.
        if (!c.reason.empty()) {
            EXPECT_EQ(result.reason, c.reason);
        }
        // Output produced before the damage was met must not reach the caller.
        EXPECT_TRUE(result.bytes.empty());
    }
}

TEST(PackedFile, KnowsThePackersByTheirMarks) {
    // Each head is only a few bytes long, so recognition must not need a whole file. The LHA mark
    // starts at offset 2, and the lone 0x1F is shorter than the two-byte marks that begin with it.
    const struct {
        Bytes head;
        const char* packer;  // null: none
        bool unpacked;
    } cases[] = {
        {fixture::Text("PP20\x09\x0a\x0a\x0b"), "PowerPacker", false},
        {fixture::Text("ziRCONia"), "MMCMP", false},
        {fixture::Text("XPKF"), "XPK", false},
        {fixture::Cat({Bytes{0x1F, 0x9D}, fixture::Text("\x90")}), "compress", true},
        {fixture::Cat({Bytes{0x21, 0}, fixture::Text("-lh5-")}), "LHA", true},
        {fixture::Text("Rar!\x1A\x07\x00"), "RAR", true},
        {fixture::Text("Extended Module: "), nullptr, false},
        {fixture::Text("RIFF"), nullptr, false},
        {Bytes{0x1F}, nullptr, false},
    };
    for (const auto& c : cases) {
        const TPacker* packer = PackerOf(c.head.data(), c.head.size());
        ASSERT_EQ(packer != nullptr, c.packer != nullptr) << c.packer;
        // For a head that no packer claims, the null result is the whole check; the lines below
        // would dereference it.
        if (packer == nullptr) continue;
        EXPECT_STREQ(packer->name, c.packer);
        EXPECT_EQ(packer->unpacked, c.unpacked);
    }
}

// Without libarchive a packed file fails with a reason that names it. In a
// process of its own, since the library is looked for once per run.
TEST(PackedFileDeathTest, WithoutLibarchiveTheReasonNamesIt) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child runs the test program afresh, so it does not inherit a libarchive
    // that an earlier test has already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit status: 7 when both outcome and reason fit, 1 otherwise.
    // The library name has to be replaced before the first unpacking in that process.
    EXPECT_EXIT(
        {
            UseArchiveLibrary("libkestrelle-test-no-such-library.so.13");
            const Unpacking result = Unpack(fixture::Gzip(PatternBytes(10)));
            std::exit(result.outcome == TUnpackOutcome::kFailed &&
                              result.reason.starts_with(
                                  "libarchive, which unpacks it, cannot be loaded: ")
                          ? 7
                          : 1);
        },
        ::testing::ExitedWithCode(7), "");
    // The flag is global to the test program, so later death tests get their former style back.
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
