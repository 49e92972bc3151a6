// Play through the real dialog: the source field, its type list and the rate
// box reach the play run; SDL's disk driver stands in for the sound card.
// While a sound plays the window stays alive and Escape or closing it stops
// the sound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <functional>

#include "app/filesdlg.h"
#include "modalwatch.h"
#include "paintcounter.h"
#include "platform/waveout.h"
#include "sound/filetype.h"
#include "support/fixtures.h"
#include "support/stalledfifo.h"
#include "support/testsupport.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// What happened while a sound played, noted from timers that run in the
// play's event loop.
struct DuringPlay {
    int paints = 0;
    bool busyCursor = false;
    bool ran = false;
    QString status;
};

class PlayCommandTest : public ::testing::Test {
protected:
    // The sound goes to a file, quickly, whatever the machine has.
    PlayCommandTest() {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIODELAY", "1");
        qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(played));
        dlg.show();
    }
    ~PlayCommandTest() override {
        qunsetenv("SDL_DISKAUDIOFILE");
        qputenv("SDL_DISKAUDIODELAY", "1");
        SetWaveOutProbe(nullptr);
    }

    // The device plays in real time, as a sound card does.
    static void RealTimeDevice() { qunsetenv("SDL_DISKAUDIODELAY"); }

    void Play(const std::string& path, FileType type) {
        dlg.ui.sourceEdit->setText(QString::fromStdString(path));
        dlg.ui.sourceType->setCurrentIndex(type);
        QTest::mouseClick(dlg.ui.playButton, Qt::LeftButton);
    }

    // Plays a `seconds` long .sam at 22050 Hz; at `after` into the sound
    // `act` runs. Returns how long Play took.
    TClock::duration PlayLongSam(double seconds, std::chrono::milliseconds after,
                                 const std::function<void()>& act) {
        const Bytes samples = PatternBytes(static_cast<std::size_t>(seconds * 22050));
        sampleBytes = samples.size();
        WriteBytes(dir.File("long.sam"), fixture::Sam(samples));
        dlg.ui.rateBox->setCurrentIndex(2);  // 22050
        QTimer::singleShot(after, act);
        const auto start = TClock::now();
        Play(dir.File("long.sam"), kTypeSam);
        return TClock::now() - start;
    }

    TempDir dir;
    const std::string played = dir.File("played.raw");
    std::size_t sampleBytes = 0;
    TFilesDlg dlg;
};

TEST_F(PlayCommandTest, PlaysTheNamedFileAsTheSelectedType) {
    const Bytes samples = PatternBytes(3000);
    WriteBytes(dir.File("loop.sam"), fixture::Sam(samples));
    dlg.ui.rateBox->setCurrentIndex(0);  // 8363
    ModalWatch watch;

    Play(dir.File("loop.sam"), kTypeSam);

    EXPECT_TRUE(watch.seen.empty());
    const Bytes output = ReadBytes(played);
    EXPECT_NE(std::search(output.begin(), output.end(), samples.begin(), samples.end()),
              output.end());
}

TEST_F(PlayCommandTest, MissingFileShowsTheOpeningErrorOnceAndPlaysNothing) {
    ModalWatch watch;

    Play(dir.File("missing.wav"), kTypeWav);

    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].text.rfind("Error opening file " + dir.File("missing.wav") + ".", 0),
              0u);
    EXPECT_FALSE(FileExists(played));
}

// The window repaints, shows a busy cursor and says what plays and how to
// stop it while the sound plays, drops what is typed, and Escape ends the
// sound at once.
TEST_F(PlayCommandTest, EscapeStopsTheSoundAtOnceAndTheWindowStaysAlive) {
    RealTimeDevice();
    PaintCounter counter(dlg.ui.sourceEdit);
    DuringPlay during;
    QTimer repaint;  // as an expose after minimise and restore would ask
    QObject::connect(&repaint, &QTimer::timeout, [&] { dlg.ui.sourceEdit->update(); });
    repaint.start(50);
    const std::string typedBefore = dir.File("long.sam");
    QString status;
    QObject::connect(&dlg, &TFilesDlg::StatusChanged, [&](const QString& text) { status = text; });
    ModalWatch watch;

    const auto took = PlayLongSam(10, 500ms, [&] {
        during.ran = true;
        during.paints = counter.paints;
        const QCursor* cursor = QApplication::overrideCursor();
        during.busyCursor = cursor != nullptr && cursor->shape() == Qt::BusyCursor;
        during.status = status;
        QTest::keyClicks(dlg.ui.sourceEdit, "typed");
        QTest::mouseClick(dlg.ui.exitButton, Qt::LeftButton);
        QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Escape);
    });

    EXPECT_TRUE(watch.seen.empty());
    EXPECT_TRUE(during.ran);
    EXPECT_GE(during.paints, 3);
    EXPECT_TRUE(during.busyCursor);
    EXPECT_EQ(during.status.toStdString(), "Playing long.sam at 22050 Hz, Esc stops");
    EXPECT_EQ(status.toStdString(), "Stopped");
    EXPECT_EQ(dlg.ui.sourceEdit->text().toStdString(), typedBefore);
    EXPECT_TRUE(dlg.isVisible());  // Exit was dropped too
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_LT(took, 2s);  // the sound is ten
    EXPECT_LT(ReadBytes(played).size(), sampleBytes / 2);
}

TEST_F(PlayCommandTest, ClosingTheWindowStopsTheSound) {
    RealTimeDevice();
    ModalWatch watch;
    const auto took = PlayLongSam(10, 300ms, [&] { dlg.close(); });
    EXPECT_TRUE(watch.seen.empty());
    EXPECT_LT(took, 2s);
    EXPECT_LT(ReadBytes(played).size(), sampleBytes / 2);
}

TEST_F(PlayCommandTest, StalledDeviceShowsTheMciErrorBox) {
    qputenv("SDL_DISKAUDIODELAY", "1000");
    TWaveOutProbe probe;
    probe.stallMargin = 200ms;
    SetWaveOutProbe(&probe);
    ModalWatch watch;

    const auto took = PlayLongSam(10, 0ms, [] {});

    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].title, "MCI-Error");
    EXPECT_EQ(watch.seen[0].text, WaveOutErrorText(kWaveStalled));
    EXPECT_LT(took, 5s);
}

// A sound system that never lets go of its device (the disk driver's write
// into a full FIFO that nobody reads does not return): the box is shown and
// Play ends soon after, the window free again.
TEST_F(PlayCommandTest, DeviceThatNeverLetsGoShowsTheBoxAndEndsThePlay) {
    const std::string fifoPath = dir.File("device.fifo");
    StalledFifo fifo(fifoPath, 20s);
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(fifoPath));
    TWaveOutProbe probe;
    probe.stallMargin = 200ms;
    SetWaveOutProbe(&probe);
    ModalWatch watch;

    const auto took = PlayLongSam(10, 0ms, [] {});

    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].text, WaveOutErrorText(kWaveStalled));
    EXPECT_LT(took, 5s);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(fifo.DrainUntilClosed()) << "the device was never closed";
}

}  // namespace
