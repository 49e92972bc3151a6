// Play through the real dialog: the source field, its type list and the rate
// box reach the play run; SDL's disk driver stands in for the sound card.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtGlobal>
#include <algorithm>

#include "app/filesdlg.h"
#include "app/filetype.h"
#include "modalwatch.h"
#include "support/testsupport.h"

namespace {

class PlayCommandTest : public ::testing::Test {
protected:
    // The sound goes to a file, quickly, whatever the machine has.
    PlayCommandTest() {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIODELAY", "1");
        qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(played));
        dlg.show();
    }
    ~PlayCommandTest() override { qunsetenv("SDL_DISKAUDIOFILE"); }

    void Play(const std::string& path, FileType type) {
        dlg.ui.sourceEdit->setText(QString::fromStdString(path));
        dlg.ui.sourceType->setCurrentIndex(type);
        QTest::mouseClick(dlg.ui.playButton, Qt::LeftButton);
    }

    TempDir dir;
    const std::string played = dir.File("played.raw");
    TFilesDlg dlg;
};

TEST_F(PlayCommandTest, PlaysTheNamedFileAsTheSelectedType) {
    const Bytes samples = PatternBytes(3000);
    WriteBytes(dir.File("loop.sam"), samples);
    dlg.ui.rateBox->setCurrentIndex(0);  // 8363
    ModalWatch watch;

    Play(dir.File("loop.sam"), kTypeSam);

    EXPECT_TRUE(watch.seen.empty());
    const Bytes output = ReadBytes(played);
    const Bytes expected = Inverted(samples);  // .sam bytes are signed; the device takes unsigned
    EXPECT_NE(std::search(output.begin(), output.end(), expected.begin(), expected.end()),
              output.end());
}

TEST_F(PlayCommandTest, MissingFileShowsTheOpeningErrorOnceAndPlaysNothing) {
    ModalWatch watch;

    Play(dir.File("missing.wav"), kTypeWav);

    EXPECT_EQ(watch.Texts(),
              std::vector<std::string>{"Error opening file " + dir.File("missing.wav") + "."});
    EXPECT_FALSE(FileExists(played));
}

}  // namespace
