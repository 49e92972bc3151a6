// Convert through the real dialog: the five controls reach the batch run,
// and its failures reach the built-in message boxes, one per failure. (A
// rate box that a run cannot use is refused before it: status_test.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/filesdlg.h"
#include "modalwatch.h"
#include "paintcounter.h"
#include "sound/filetype.h"
#include "support/fixtures.h"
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

TEST_F(ConvertCommandTest, EmptyFieldsConvertNothingAndShowNothing) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    WriteBytes(dir.File("drum.wav"), fixture::Mono8Wav(11025, PatternBytes(50)));
    ModalWatch watch;

    Convert();

    std::filesystem::current_path(before);
    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(SortedEntries(dir.Path().string()), std::vector<std::string>{"drum.wav"});
}

TEST_F(ConvertCommandTest, EachSourceThatFailsShowsOneBoxAndTheRunGoesOn) {
    WriteBytes(dir.File("a.wav"), Bytes(60, 0x55));  // no RIFF file
    // gone when its turn comes
    WriteBytes(dir.File("b.wav"), fixture::Mono8Wav(11025, PatternBytes(40)));
    WriteBytes(dir.File("c.wav"), fixture::Mono8Wav(11025, PatternBytes(40, 9)));  // converts
    Fill(dir.File("*.wav"), kTypeWav, dir.File("*.sam"), kTypeSam);
    ModalWatch watch([&](QWidget* box) {
        std::filesystem::remove(dir.File("b.wav"));
        ModalWatch::PressOk(box);
    });

    Convert();

    EXPECT_EQ(watch.Texts(),
              (std::vector<std::string>{dir.File("a.wav") + " is not a .WAV file.",
                                        "Error opening file " + dir.File("b.wav") + "."}));
    for (const SeenModal& box : watch.seen) {
        EXPECT_EQ(box.title, "Vantrix error");
        EXPECT_EQ(box.parent, &dlg);
    }
    EXPECT_EQ(SortedEntries(dir.Path().string()),
              (std::vector<std::string>{"a.wav", "c.sam", "c.wav"}));
}

TEST_F(ConvertCommandTest, DirectoryAsDestinationShowsTheWriteErrorOncePerMatch) {
    std::filesystem::create_directory(dir.Path() / "out");
    WriteBytes(dir.File("hat.sam"), PatternBytes(30));
    WriteBytes(dir.File("kick.sam"), PatternBytes(30, 5));
    const std::string destination = dir.File("out") + "/";
    Fill(dir.File("*.sam"), kTypeSam, destination, kTypeWav);
    ModalWatch watch;

    Convert();

    const std::string text = "Error writing file " + destination + ".";
    EXPECT_EQ(watch.Texts(), (std::vector<std::string>{text, text}));
    EXPECT_TRUE(DirectoryEntries(destination).empty());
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
