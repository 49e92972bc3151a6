// Whole libraries through the real program: -r over a small tree with nested
// folders, hidden ones, links and a module, its layout kept under the
// destination, and the checks over the whole tree before anything is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "clirun.h"
#include "support/fixtures.h"
#include "support/modules.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

const Bytes kKick = PatternBytes(300, 1);
const Bytes kBoom = PatternBytes(200, 2);
const Bytes kSnare = PatternBytes(250, 3);
const Bytes kLoop = PatternBytes(100, 4);
const Bytes kFar = PatternBytes(80, 5);

// Every file under `root` (no folders), relative, sorted.
std::vector<std::string> Listing(const fs::path& root) {
    std::vector<std::string> names;
    if (!fs::exists(root)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The sample data of a written .smp: what follows its 80-byte header.
Bytes SmpData(const std::string& path) {
    const Bytes file = ReadBytes(path);
    return file.size() < 80 ? Bytes{} : Bytes(file.begin() + 80, file.end());
}

class CliTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Put("lib/kick.wav", fixture::Mono8Wav(22050, kKick));
        Put("lib/drums/808/boom.sam", fixture::Sam(kBoom));
        Put("lib/drums/909/snare.wav", fixture::Mono8Wav(11025, kSnare));
        Put("lib/drums/notes.txt", fixture::Text("not a sample"));
        fixture::SmpHeader loop;
        loop.c2Speed = 16000;
        Put("lib/loops/loop.smp", fixture::Smp(loop, kLoop));
        Put("lib/.hidden/secret.wav", fixture::Mono8Wav(8000, kFar));
        Put("lib/.dot.wav", fixture::Mono8Wav(8000, kFar));
        fixture::S3mModule song;
        fixture::S3mSample bell;
        bell.name = "bell";
        bell.values.assign(64, 30);
        song.samples.push_back(bell);
        Put("lib/songs/tune.s3m", fixture::S3m(song).bytes);
        Put("extra/far.wav", fixture::Mono8Wav(8000, kFar));
        // A script that libxmp's test takes for a Composer 669 module: "if"
        // first, small numbers where a 669 counts its samples and patterns.
        std::string script = "if level.Done then\n    open_door (9, 4)\n";
        script.resize(110, '-');
        script += "\n    say (\"well done\")\n";
        script.resize(149, '-');
        Put("lib/scripts/level.lua", fixture::Text(script + "\n"));
        fs::create_directory_symlink("../extra", dir.Path() / "lib/ext");
        fs::create_directory_symlink(".", dir.Path() / "lib/self");
    }

    void Put(const std::string& name, const Bytes& bytes) {
        fs::create_directories(fs::path(dir.File(name)).parent_path());
        WriteBytes(dir.File(name), bytes);
    }

    int Run(const std::string& args, std::string* said = nullptr) {
        return RunCli(dir, args, said);
    }

    TempDir dir;
};

TEST_F(CliTreeTest, ConvertKeepsTheLayoutAndLeavesHiddenLinkedAndOtherFilesOut) {
    // A WAV under the name of a .smp is read by its content.
    Put("lib/loops/wave.smp", fixture::Mono8Wav(8000, kFar));
    std::string said;
    ASSERT_EQ(Run("convert -v -r lib -o out --to smp --rate 8000", &said), 0) << said;
    EXPECT_EQ(Listing(dir.File("out")),
              (std::vector<std::string>{"drums/808/boom.smp", "drums/909/snare.smp", "kick.smp",
                                        "loops/wave.smp"}));
    EXPECT_NE(said.find("lib/loops/wave.smp is read as a WAV file, by its content"),
              std::string::npos)
        << said;
    EXPECT_EQ(SmpData(dir.File("out/loops/wave.smp")), kFar);
    std::filesystem::remove(dir.File("lib/loops/wave.smp"));
    EXPECT_EQ(SmpData(dir.File("out/kick.smp")), kKick);
    EXPECT_EQ(SmpData(dir.File("out/drums/808/boom.smp")), kBoom);
    EXPECT_EQ(fixture::GetLE(ReadBytes(dir.File("out/drums/808/boom.smp")), 32, 4), 8000u);
    EXPECT_EQ(SmpData(dir.File("out/drums/909/snare.smp")), kSnare);
    EXPECT_NE(said.find("lib/drums/909/snare.wav -> out/drums/909/snare.smp\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("passed over 1 file that is a smp file already"), std::string::npos);

    // With -L a link to a folder is walked too, and one back up adds nothing.
    ASSERT_EQ(Run("convert -r -L lib -o linked/ --to sam", &said), 0) << said;
    EXPECT_EQ(Listing(dir.File("linked")),
              (std::vector<std::string>{"drums/909/snare.sam", "ext/far.sam", "kick.sam",
                                        "loops/loop.sam"}));
    EXPECT_EQ(ReadBytes(dir.File("linked/ext/far.sam")), fixture::Sam(kFar));

    // A pattern's name part chooses in every folder; wildcards in a folder
    // part keep the folders they went through, without -r too.
    ASSERT_EQ(Run("convert -r 'lib/*.wav' -o waves --to sam", &said), 0) << said;
    EXPECT_EQ(Listing(dir.File("waves")),
              (std::vector<std::string>{"drums/909/snare.sam", "kick.sam"}));
    fs::create_directory(dir.File("picked"));
    ASSERT_EQ(Run("convert 'lib/drums/*/*.wav' -o 'picked/*.sam'", &said), 0) << said;
    EXPECT_EQ(Listing(dir.File("picked")), (std::vector<std::string>{"909/snare.sam"}));
}

// Every check looks at the whole tree: nothing is written when any file
// would be written twice or over a file of the tree.
TEST_F(CliTreeTest, ClashesAndDestinationsInTheTreeAreRefusedBeforeAnything) {
    Put("lib/drums/808/boom.wav", fixture::Mono8Wav(8000, kBoom));
    Put("other/drums/909/snare.wav", fixture::Mono8Wav(8000, kSnare));
    const std::vector<std::string> before = Listing(dir.Path());
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"convert -r lib -o out --to smp",
         "lib/drums/808/boom.sam and lib/drums/808/boom.wav would both be written to "
         "out/drums/808/boom.smp; give --from to convert one type at a time"},
        {"convert -r --from wav lib other -o out --to smp",
         "lib/drums/909/snare.wav and other/drums/909/snare.wav would both be written to "
         "out/drums/909/snare.smp; they have the same name: convert them into folders of their "
         "own"},
        // boom.wav is passed over, but it is in the tree all the same.
        {"convert -r lib -o lib --to wav",
         "lib/drums/808/boom.wav would replace the source lib/drums/808/boom.wav"},
        {"convert -r lib -o lib/kick.wav --to smp", "lib/kick.wav is not a folder, which -r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string said;
        EXPECT_EQ(Run(c.args, &said), 2);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    EXPECT_EQ(Listing(dir.Path()), before);
}

TEST_F(CliTreeTest, InfoAndExtractWalkTheTreeForWhatTheyTake) {
    std::string said;
    ASSERT_EQ(Run("info -r lib", &said), 0) << said;
    std::vector<std::string> shown;
    for (std::size_t at = 0; at < said.size();) {
        const std::size_t end = said.find('\n', at);
        const std::string line = said.substr(at, end - at);
        if (!line.empty() && line.front() != ' ') shown.push_back(line);
        at = end + 1;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"lib/kick.wav", "lib/drums/808/boom.sam",
                                               "lib/drums/909/snare.wav", "lib/loops/loop.smp",
                                               "lib/songs/tune.s3m"}));

    // extract takes modules by their content: the sample files are not read
    // as modules, and each module's samples keep its folder.
    ASSERT_EQ(Run("extract -r lib -o mods", &said), 0) << said;
    EXPECT_EQ(Listing(dir.File("mods")), (std::vector<std::string>{"songs/tune-01.smp"}));
    EXPECT_EQ(Run("extract -r lib/drums -o none", &said), 1);
    EXPECT_NE(said.find("no module under lib/drums"), std::string::npos) << said;
}

}  // namespace
