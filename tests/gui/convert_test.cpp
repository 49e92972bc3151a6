// Convert through the real dialog: the five controls reach the batch run,
// and its failures reach the built-in message boxes, one per failure. (A
// rate box that a run cannot use is refused before it: status_test.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/filesdlg.h"
#include "app/soundapp.h"
#include "modalwatch.h"
#include "paintcounter.h"
#include "sound/formats/filetype.h"
#include "support/fixtures.h"
#include "support/modules.h"
#include "support/testsupport.h"

namespace {

std::vector<std::string> SortedEntries(const std::string& directory) {
    std::vector<std::string> names = DirectoryEntries(directory);
    std::sort(names.begin(), names.end());
    return names;
}

class ConvertCommandTest : public ::testing::Test {
protected:
    ConvertCommandTest() { dlg.show(); }

    // Fills the controls as a user would: typing into the fields, picking
    // from the lists.
    void Fill(const std::string& source, FileType sourceType, const std::string& destination,
              FileType destinationType) {
        QTest::keyClicks(dlg.ui.sourceEdit, QString::fromStdString(source));
        dlg.ui.sourceType->setCurrentIndex(sourceType);
        QTest::keyClicks(dlg.ui.destinationEdit, QString::fromStdString(destination));
        dlg.ui.destinationType->setCurrentIndex(destinationType);
    }

    void TypeRate(const char* text) {
        QLineEdit* edit = dlg.ui.rateBox->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }

    void Convert() { QTest::mouseClick(dlg.ui.convertButton, Qt::LeftButton); }

    TempDir dir;
    TFilesDlg dlg;
};

struct RateCase {
    const char* what;
    const char* typed;  // nullptr: picked from the list
    int picked;
    std::uint32_t headerRate;
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) { return out << c.what; }

const RateCase kRateCases[] = {
    {"typed 22050", "22050", -1, 22050},                 // over the default entry
    {"typed rate not in the list", "16000", -1, 16000},  // accepted as typed
    {"picked 44100", nullptr, 3, 44100},                 // an entry of the list
    {"blanks around", " 8000 ", -1, 8000},
};

class ConvertRateTest : public ConvertCommandTest,
                        public ::testing::WithParamInterface<RateCase> {};

TEST_P(ConvertRateTest, SamToWavCarriesTheRateBoxIntoTheHeader) {
    const RateCase& c = GetParam();
    const Bytes samples = PatternBytes(700);
    WriteBytes(dir.File("kick_drum_01.sam"), samples);
    Fill(dir.File("*.sam"), kTypeSam, dir.File("*.wav"), kTypeWav);
    if (c.typed != nullptr)
        TypeRate(c.typed);
    else
        dlg.ui.rateBox->setCurrentIndex(c.picked);
    ModalWatch watch;

    Convert();

    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(SortedEntries(dir.Path().string()),
              (std::vector<std::string>{"kick_drum_01.sam", "kick_drum_01.wav"}));
    const Bytes written = ReadBytes(dir.File("kick_drum_01.wav"));
    ASSERT_EQ(written.size(), 44 + samples.size());
    EXPECT_EQ(fixture::GetLE(written, 24, 4), c.headerRate);
    EXPECT_EQ(Bytes(written.begin() + 44, written.end()), Inverted(samples));
    // Typing a rate adds no entry to the list.
    EXPECT_EQ(dlg.ui.rateBox->count(), 4);
}

INSTANTIATE_TEST_SUITE_P(Rates, ConvertRateTest, ::testing::ValuesIn(kRateCases));

TEST_F(ConvertCommandTest, PatternsLongerThanTheOldFieldsAreReadWhole) {
    const std::filesystem::path deep = dir.Path() / std::string(170, 'n');
    std::filesystem::create_directory(deep);
    const Bytes samples = PatternBytes(100);
    WriteBytes((deep / "Snare.SMP").string(),
               fixture::Mono8Wav(8000, samples));  // a wav in disguise
    Fill((deep / "*.smp").string(), kTypeWav, (deep / "*.sam").string(), kTypeSam);
    ModalWatch watch;

    Convert();

    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(ReadBytes((deep / "Snare.sam").string()), Inverted(samples));
}

// Equal types: the files that are not in the form the writer gives them
// (a 24-bit WAV) are converted to it, those that are passed over.
TEST_F(ConvertCommandTest, EqualTypesConvertTheFilesNotInTheWrittenForm) {
    std::filesystem::create_directory(dir.Path() / "out");
    WriteBytes(dir.File("wide.wav"),
               fixture::Wav(fixture::Pcm(8000, 24, 1), fixture::Pcm24({512})));
    WriteBytes(dir.File("plain.wav"), fixture::Mono8Wav(8000, Bytes(4, 128)));
    Fill(dir.File("*.wav"), kTypeWav, dir.File("out/*.wav"), kTypeWav);
    QString status;
    QObject::connect(&dlg, &TFilesDlg::StatusChanged, [&](const QString& text) { status = text; });
    ModalWatch watch;

    Convert();

    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(ReadBytes(dir.File("out/wide.wav")),
              fixture::Wav(fixture::Pcm(8000, 16, 1), fixture::Pcm16({2})));
    EXPECT_FALSE(FileExists(dir.File("out/plain.wav")));
    EXPECT_EQ(status.toStdString(), "1 file converted");
}

// A Source without a Destination is told once, and nothing is searched,
// read or written; with both fields empty Convert does nothing at all.
TEST_F(ConvertCommandTest, EmptyDestinationIsToldOnceAndBothEmptyDoNothing) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    WriteBytes(dir.File("drum.wav"), fixture::Mono8Wav(11025, PatternBytes(50)));
    QString status = "untouched";
    QObject::connect(&dlg, &TFilesDlg::StatusChanged, [&](const QString& text) { status = text; });
    ModalWatch watch;

    Convert();
    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(status.toStdString(), "untouched");

    QTest::keyClicks(dlg.ui.sourceEdit, "drum.wav");
    Convert();

    std::filesystem::current_path(before);
    EXPECT_EQ(watch.Texts(), std::vector<std::string>{
                                 "No destination was given: type a file name, a pattern such as "
                                 "*.smp or a folder. Nothing was converted."});
    EXPECT_EQ(SortedEntries(dir.Path().string()), std::vector<std::string>{"drum.wav"});
}

// The first file that fails shows its box at once; those after it are
// listed in one box at the end, and the run goes on through all of them.
TEST_F(ConvertCommandTest, FirstFailureShowsItsBoxAndTheRestAreListedAtTheEnd) {
    WriteBytes(dir.File("a.wav"), Bytes(60, 0x55));  // no RIFF file
    // gone when its turn comes
    WriteBytes(dir.File("b.wav"), fixture::Mono8Wav(11025, PatternBytes(40)));
    WriteBytes(dir.File("c.wav"), fixture::Mono8Wav(11025, PatternBytes(40, 9)));  // converts
    WriteBytes(dir.File("d.wav"), Bytes(60, 0x33));
    Fill(dir.File("*.wav"), kTypeWav, dir.File("*.sam"), kTypeSam);
    ModalWatch watch([&](QWidget* box) {
        std::filesystem::remove(dir.File("b.wav"));
        ModalWatch::PressOk(box);
    });

    Convert();

    EXPECT_EQ(watch.Texts(), (std::vector<std::string>{
                                 dir.File("a.wav") + " is not a .WAV file.",
                                 "2 more files failed:\nError opening file " + dir.File("b.wav") +
                                     ": No such file or directory\n" + dir.File("d.wav") +
                                     " is not a .WAV file: no RIFF header"}));
    for (const SeenModal& box : watch.seen) {
        EXPECT_EQ(box.title, "Vantrix error");
        EXPECT_EQ(box.parent, &dlg);
    }
    EXPECT_EQ(SortedEntries(dir.Path().string()),
              (std::vector<std::string>{"a.wav", "c.sam", "c.wav", "d.wav"}));
}

// A folder as Destination: typed, typed with its `/`, dropped from a file
// manager, or missing and made in its parent, it takes the files under
// their own names with the type's extension. One that cannot be made, or an
// empty Destination, is told in one box, and nothing is read or written.
struct FolderCase {
    const char* what;
    const char* typed;  // relative to the run's folder; nullptr: `out` is dropped
    std::vector<std::string> appeared;
    std::string box = {};  // the one box, with the run's folder as {}
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.what; }

const FolderCase kFolderCases[] = {
    {"existing", "out", {"out/hat.wav", "out/kick.wav"}},
    {"existing with a slash", "out/", {"out/hat.wav", "out/kick.wav"}},
    {"existing with a backslash", "out\\", {"out/hat.wav", "out/kick.wav"}},
    {"dropped", nullptr, {"out/hat.wav", "out/kick.wav"}},
    {"missing with its parent", "new/", {"new/", "new/hat.wav", "new/kick.wav"}},
    {"missing without its parent",
     "no/new/",
     {},
     "The folder {}no/new/ cannot be made: {}no does not exist. Nothing was converted."},
    {"pattern in a missing folder",
     "no/*.wav",
     {},
     "The folder {}no/ does not exist. Nothing was converted."},
};

class ConvertFolderTest : public ConvertCommandTest,
                          public ::testing::WithParamInterface<FolderCase> {};

// Every name under `folder`, folders marked by a trailing '/'.
std::set<std::string> Tree(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string() +
                     (entry.is_directory() ? "/" : ""));
    return names;
}

void DropFolder(QWidget* onto, const std::string& folder) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder))});
    const QPoint at = onto->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto, &drop);
}

TEST_P(ConvertFolderTest, FolderTakesTheFilesOrIsToldOnce) {
    const FolderCase& c = GetParam();
    const std::string base = dir.Path().string() + "/";
    std::filesystem::create_directory(dir.Path() / "out");
    WriteBytes(dir.File("hat.sam"), PatternBytes(30));
    WriteBytes(dir.File("kick.sam"), PatternBytes(30, 5));
    const std::set<std::string> before = Tree(dir.Path());
    if (c.typed) {
        Fill(dir.File("*.sam"), kTypeSam, base + c.typed, kTypeWav);
    } else {
        Fill(dir.File("*.sam"), kTypeSam, "", kTypeWav);
        DropFolder(dlg.ui.destinationEdit, dir.File("out"));
        EXPECT_EQ(dlg.ui.destinationEdit->text().toStdString(), dir.File("out") + "/");
        EXPECT_EQ(dlg.ui.destinationType->currentIndex(), kTypeWav);  // a folder names no type
    }
    ModalWatch watch;

    Convert();

    std::vector<std::string> boxes;
    if (!c.box.empty()) {
        std::string box = c.box;
        for (std::size_t at; (at = box.find("{}")) != std::string::npos;) box.replace(at, 2, base);
        boxes.push_back(box);
    }
    EXPECT_EQ(watch.Texts(), boxes);
    std::set<std::string> appeared;
    for (const std::string& name : Tree(dir.Path()))
        if (!before.count(name)) appeared.insert(name);
    EXPECT_EQ(appeared, std::set<std::string>(c.appeared.begin(), c.appeared.end()));
}

INSTANTIATE_TEST_SUITE_P(Folders, ConvertFolderTest, ::testing::ValuesIn(kFolderCases));

// A destination that is one of the sources is refused before anything is
// read or written, however it is named: one box names the source, and the
// source stays as it was, byte for byte.
struct SourceCase {
    const char* what;
    const char* destination;  // in the run's folder
    FileType destinationType;
    void (*prepare)(const std::filesystem::path& folder);
};

std::ostream& operator<<(std::ostream& out, const SourceCase& c) { return out << c.what; }

void NoLinks(const std::filesystem::path&) {}
void SoftLink(const std::filesystem::path& folder) {
    std::filesystem::create_symlink("Kick.wav", folder / "soft.smp");
}
void HardLink(const std::filesystem::path& folder) {
    std::filesystem::create_hard_link(folder / "Kick.wav", folder / "hard.smp");
}

const SourceCase kSourceCases[] = {
    {"the same name", "Kick.wav", kTypeSmp, NoLinks},
    {"*.*", "*.*", kTypeSmp, NoLinks},
    {"a symbolic link", "soft.smp", kTypeSmp, SoftLink},
    {"a hard link", "hard.smp", kTypeSmp, HardLink},
};

class ConvertOverSourceTest : public ConvertCommandTest,
                              public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ConvertOverSourceTest, IsRefusedAndTheSourceStaysAsItWas) {
    const SourceCase& c = GetParam();
    const Bytes kick = fixture::Mono8Wav(11025, PatternBytes(80));
    WriteBytes(dir.File("Kick.wav"), kick);
    c.prepare(dir.Path());
    const std::set<std::string> before = Tree(dir.Path());
    Fill(dir.File("*.wav"), kTypeWav, dir.File(c.destination), c.destinationType);
    ModalWatch watch;

    Convert();

    const std::string destination =
        std::string(c.destination) == "*.*" ? "Kick.wav" : std::string(c.destination);
    EXPECT_EQ(watch.Texts(),
              std::vector<std::string>{dir.File(destination) + " would replace the source " +
                                       dir.File("Kick.wav") + ". Nothing was converted."});
    EXPECT_EQ(ReadBytes(dir.File("Kick.wav")), kick);
    EXPECT_EQ(Tree(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Destinations, ConvertOverSourceTest, ::testing::ValuesIn(kSourceCases));

// What a Destination would make of several sources, or of one file, that
// is not what the user asked for is refused in one box before anything is
// read, and nothing is written.
struct RefusedCase {
    const char* what;
    const char* source;       // in the run's folder, which holds a.sam and b.sam
    const char* destination;  // in the run's folder
    FileType destinationType;
    std::string box;  // with the run's folder as {}
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.what; }

const RefusedCase kRefusedCases[] = {
    {"a plain name for several sources", "?.sam", "all.wav", kTypeWav,
     "{}a.sam and {}b.sam would both be written to {}all.wav. Nothing was converted."},
    {"a name of another type than the list", "a.sam", "typed.sam", kTypeSmp,
     "{}typed.sam names a sam file, but smp is chosen beside it: choose sam or another name. "
     "Nothing was converted."},
    {"a pattern of another type than the list", "?.sam", "*.wav", kTypeSmp,
     "{}*.wav names a wav file, but smp is chosen beside it: choose wav or another name. "
     "Nothing was converted."},
    {"wildcards left over", "?.sam", "AB*.WAV", kTypeWav,
     "{}AB*.WAV is no name for {}a.sam and {}b.sam: its wildcards are left over, as the names "
     "are too short to fill them. Nothing was converted."},
};

class ConvertRefusedTest : public ConvertCommandTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ConvertRefusedTest, IsToldInOneBoxAndNothingIsWritten) {
    const RefusedCase& c = GetParam();
    WriteBytes(dir.File("a.sam"), PatternBytes(20, 1));
    WriteBytes(dir.File("b.sam"), PatternBytes(30, 2));
    Fill(dir.File(c.source), kTypeSam, dir.File(c.destination), c.destinationType);
    ModalWatch watch;

    Convert();

    std::string box = c.box;
    for (std::size_t at; (at = box.find("{}")) != std::string::npos;)
        box.replace(at, 2, dir.Path().string() + "/");
    EXPECT_EQ(watch.Texts(), std::vector<std::string>{box});
    EXPECT_EQ(SortedEntries(dir.Path().string()), (std::vector<std::string>{"a.sam", "b.sam"}));
}

INSTANTIATE_TEST_SUITE_P(Destinations, ConvertRefusedTest, ::testing::ValuesIn(kRefusedCases));

// One source still goes to a plain name, whatever it is called.
TEST_F(ConvertCommandTest, PlainDestinationNameTakesTheOneMatch) {
    WriteBytes(dir.File("a.sam"), PatternBytes(20, 1));
    Fill(dir.File("a.sam"), kTypeSam, dir.File("all.wav"), kTypeWav);
    TypeRate("8000");
    ModalWatch watch;

    Convert();

    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(ReadBytes(dir.File("all.wav")),
              fixture::Mono8Wav(8000, Inverted(PatternBytes(20, 1))));
}

// A run shows a busy cursor, keeps the window painting between files and
// drops what the user does to the window meanwhile.
TEST_F(ConvertCommandTest, RunShowsABusyCursorKeepsPaintingAndDropsInput) {
    for (const char* name : {"a.sam", "b.sam", "c.sam"})
        WriteBytes(dir.File(name), PatternBytes(90));
    Fill(dir.File("*.sam"), kTypeSam, dir.File("*.wav"), kTypeWav);
    const QString source = dlg.ui.sourceEdit->text();
    PaintCounter counter(dlg.ui.sourceEdit);
    struct {
        bool ran = false;
        bool busyCursor = false;
        std::size_t written = 0;
        int paints = 0;
    } during;
    dlg.ui.sourceEdit->update();  // as an expose would ask
    // Runs at the run's first chance to handle events.
    QTimer::singleShot(0, [&] {
        during.ran = true;
        const QCursor* cursor = QApplication::overrideCursor();
        during.busyCursor = cursor != nullptr && cursor->shape() == Qt::BusyCursor;
        during.written = SortedEntries(dir.Path().string()).size() - 3;
        during.paints = counter.paints;
        QTest::keyClicks(dlg.ui.sourceEdit, "typed");
    });
    ModalWatch watch;

    Convert();

    EXPECT_TRUE(during.ran);
    EXPECT_TRUE(during.busyCursor);
    EXPECT_LT(during.written, 3u);  // while it ran
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(dlg.ui.sourceEdit->text().toStdString(), source.toStdString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(SortedEntries(dir.Path().string()),
              (std::vector<std::string>{"a.sam", "a.wav", "b.sam", "b.wav", "c.sam", "c.wav"}));
}

// Closing the window during a run stops it after the file being written,
// and then the window closes: what is written is whole, nothing else is.
TEST_F(ConvertCommandTest, ClosingTheWindowStopsTheRunAfterTheFileItWrites) {
    const std::unique_ptr<TFrameWindow> frame = TSoundApp::MakeMainWindow();
    TFilesDlg& main = *TSoundApp::FilesDlgOf(*frame);
    frame->show();
    for (const char* name : {"a.sam", "b.sam", "c.sam"})
        WriteBytes(dir.File(name), PatternBytes(90));
    main.ui.sourceEdit->setText(QString::fromStdString(dir.File("*.sam")));
    main.ui.sourceType->setCurrentIndex(kTypeSam);
    main.ui.destinationEdit->setText(QString::fromStdString(dir.File("*.wav")));
    main.ui.destinationType->setCurrentIndex(kTypeWav);
    bool openDuringTheRun = false;
    QTimer::singleShot(0, [&] {  // the run's first chance to handle events
        frame->close();
        openDuringTheRun = frame->isVisible();
    });
    ModalWatch watch;

    QTest::mouseClick(main.ui.convertButton, Qt::LeftButton);

    EXPECT_TRUE(openDuringTheRun);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(watch.seen.empty());
    const std::vector<std::string> entries = SortedEntries(dir.Path().string());
    ASSERT_EQ(entries.size(), 4u);
    const std::string written = entries[1];
    EXPECT_EQ(written.substr(1), ".wav");
    EXPECT_EQ(ReadBytes(dir.File(written)), fixture::Mono8Wav(11025, Inverted(PatternBytes(90))));
}

// A tracker module as Source, known by its content whatever the type list
// says: the strip lists its samples, and Convert extracts them into the
// Destination under the names kestrelle-cli extract gives them.
struct ModuleCase {
    const char* what;
    const char* destination;  // in the run's folder
    FileType type;
    std::vector<std::string> written;  // in the run's folder
    std::string box = {};              // with the run's folder as {}
};

std::ostream& operator<<(std::ostream& out, const ModuleCase& c) { return out << c.what; }

const ModuleCase kModuleCases[] = {
    {"a folder", "out/", kTypeSmp, {"out/song-01.smp", "out/song-03.smp"}},
    {"a pattern", "out/*.wav", kTypeWav, {"out/song-01.wav", "out/song-03.wav"}},
    {"a plain name",
     "one.smp",
     kTypeSmp,
     {},
     "{}song.s3m holds 2 samples, which would all be written to {}one.smp: give a folder or a "
     "pattern such as out/*.smp. Nothing was converted."},
};

class ModuleSourceTest : public ConvertCommandTest,
                         public ::testing::WithParamInterface<ModuleCase> {};

// A sample slot of `frames` frames at `value`, named `name`; no name and no
// frames is an empty slot.
fixture::S3mSample Slot(const std::string& name, std::size_t frames, int value,
                        std::uint32_t c2Speed = 8363) {
    fixture::S3mSample sample;
    sample.type = frames == 0 ? 0 : 1;
    sample.name = name;
    sample.values.assign(frames, value);
    sample.c2Speed = c2Speed;
    return sample;
}

fixture::S3mModule Song() {
    fixture::S3mModule song;
    song.title = "Song";
    // The empty slot keeps its number.
    song.samples = {Slot("Lead", 100, 20), Slot("", 0, 0), Slot("Bass", 60, -30)};
    return song;
}

TEST_P(ModuleSourceTest, ItsSamplesAreListedAndExtracted) {
    const ModuleCase& c = GetParam();
    WriteBytes(dir.File("song.s3m"), fixture::S3m(Song()).bytes);
    std::filesystem::create_directory(dir.Path() / "out");
    Fill(dir.File("song.s3m"), kTypeSam, dir.File(c.destination), c.type);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.ui.sampleList->count() == 2; }));
    EXPECT_EQ(dlg.ui.sampleList->item(0)->text().toStdString(), "01 Lead");
    EXPECT_EQ(dlg.ui.sampleList->item(1)->text().toStdString(), "03 Bass");
    EXPECT_TRUE(dlg.ui.sampleList->isVisible());
    ModalWatch watch;

    Convert();

    std::string box = c.box;
    for (std::size_t at; (at = box.find("{}")) != std::string::npos;)
        box.replace(at, 2, dir.Path().string() + "/");
    EXPECT_EQ(watch.Texts(), box.empty() ? std::vector<std::string>{} : std::vector{box});
    std::set<std::string> written;
    for (const std::string& name : Tree(dir.Path()))
        if (name != "song.s3m" && name != "out/") written.insert(name);
    EXPECT_EQ(written, std::set<std::string>(c.written.begin(), c.written.end()));
    if (c.written.empty()) return;
    // What extract writes, byte for byte: the first sample as a .smp.
    if (c.type == kTypeSmp) {
        const Bytes smp = ReadBytes(dir.File(c.written[0]));
        ASSERT_GE(smp.size(), 80u + 100u);
        EXPECT_EQ(Bytes(smp.begin() + 80, smp.end()), Bytes(100, 20 + 128));
        EXPECT_EQ(std::string(smp.begin() + 48, smp.begin() + 52), "Lead");
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, ModuleSourceTest, ::testing::ValuesIn(kModuleCases));

// While the window drops input, a box that the run opens takes the keys.
TEST_F(ConvertCommandTest, BoxDuringARunIsAnsweredFromTheKeyboard) {
    WriteBytes(dir.File("a.wav"), Bytes(50, 0x55));  // no RIFF file
    WriteBytes(dir.File("b.wav"), fixture::Mono8Wav(11025, PatternBytes(40)));
    Fill(dir.File("*.wav"), kTypeWav, dir.File("*.sam"), kTypeSam);
    ModalWatch watch([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });

    Convert();

    EXPECT_EQ(watch.seen.size(), 1u);
    EXPECT_TRUE(FileExists(dir.File("b.sam")));
}

}  // namespace
