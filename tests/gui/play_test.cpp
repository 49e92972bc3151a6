// Play through the real dialog: the source field, its type list and the rate
// box reach the play run; SDL's disk driver stands in for the sound card.
// While a sound plays (over and over, until stopped) the window stays alive,
// the keys move its rate and the rate box follows, and Escape or closing the
// window stops the sound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/filesdlg.h"
#include "modalwatch.h"
#include "paintcounter.h"
#include "platform/waveout.h"
#include "sound/formats/filetype.h"
#include "sound/playback/waveout.h"
#include "support/fixtures.h"
#include "support/modules.h"
#include "support/stalledfifo.h"
#include "support/testsupport.h"

namespace {

using namespace std::chrono_literals;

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
    // `act` runs.
    void PlayLongSam(double seconds, std::chrono::milliseconds after,
                     const std::function<void()>& act) {
        const Bytes samples = PatternBytes(static_cast<std::size_t>(seconds * 22050));
        WriteBytes(dir.File("long.sam"), fixture::Sam(samples));
        dlg.ui.rateBox->setCurrentIndex(2);  // 22050
        QTimer::singleShot(after, act);
        Play(dir.File("long.sam"), kTypeSam);
    }

    TempDir dir;
    const std::string played = dir.File("played.raw");
    TFilesDlg dlg;
};

// The live sound's device: 16-bit at the player's rate, as many channels as
// the sample.
double SecondsOfLiveOutput(const Bytes& output, unsigned channels) {
    return static_cast<double>(output.size()) / (2.0 * channels * kLivePlayRate);
}

// A .sam of a third of a second at 8363 Hz goes on, the whole sample over and
// over, until Escape: far more sound reaches the device than the sample
// holds, as 16-bit mono at the player's rate.
TEST_F(PlayCommandTest, PlaysTheNamedFileAsTheSelectedTypeOverAndOverUntilEscape) {
    const Bytes samples = PatternBytes(3000);
    WriteBytes(dir.File("loop.sam"), fixture::Sam(samples));
    dlg.ui.rateBox->setCurrentIndex(0);  // 8363
    TWaveOutProbe probe;
    SetWaveOutProbe(&probe);
    ModalWatch watch;
    QTimer::singleShot(1s, [&] { QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Escape); });

    Play(dir.File("loop.sam"), kTypeSam);

    EXPECT_TRUE(watch.seen.empty());
    ASSERT_EQ(probe.opened.size(), 1u);
    EXPECT_EQ(probe.opened[0].format, (TWaveOutFormat{kLivePlayRate, 1, 16}));
    EXPECT_GT(SecondsOfLiveOutput(ReadBytes(played), 1), 3 * 3000 / 8363.0);
    EXPECT_EQ(dlg.ui.rateBox->currentText().toStdString(), "8363") << "no key, no new rate";
}

// Two Ups and Escape: the rate box holds the rate two semitones up, which is
// what Convert then writes; the status line follows the keys, Space pauses.
TEST_F(PlayCommandTest, UpTwiceAndEscapeLeaveTheRateTwoSemitonesUpForConvert) {
    RealTimeDevice();
    QString status;
    QObject::connect(&dlg, &TFilesDlg::StatusChanged, [&](const QString& text) { status = text; });
    std::vector<std::string> shown;  // the status and the rate box after each key
    const auto note = [&] {
        shown.push_back(status.toStdString() + " | " + dlg.ui.rateBox->currentText().toStdString());
    };
    ModalWatch watch;

    PlayLongSam(1, 300ms, [&] {
        note();
        QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Up);
        note();
        QTest::keyClick(dlg.ui.rateBox, Qt::Key_Up);  // wherever the focus is
        note();
        QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Space);
        note();
        QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Space);
        note();
        QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Escape);
    });

    EXPECT_TRUE(watch.seen.empty());
    const std::vector<std::string> expected = {
        "Playing long.sam at 22050 Hz (Up/Down: a semitone, PgUp/PgDn: an octave, Right/Left: a "
        "tenth, Space pauses, Esc stops) | 22050",
        "Playing long.sam at 23361 Hz (Up/Down: a semitone, PgUp/PgDn: an octave, Right/Left: a "
        "tenth, Space pauses, Esc stops) | 23361",
        "Playing long.sam at 24750 Hz (Up/Down: a semitone, PgUp/PgDn: an octave, Right/Left: a "
        "tenth, Space pauses, Esc stops) | 24750",
        "Paused long.sam at 24750 Hz (Space resumes, Esc stops) | 24750",
        "Playing long.sam at 24750 Hz (Up/Down: a semitone, PgUp/PgDn: an octave, Right/Left: a "
        "tenth, Space pauses, Esc stops) | 24750",
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(status.toStdString().rfind("Stopped long.sam at 24750 Hz", 0), 0u)
        << status.toStdString();
    EXPECT_EQ(dlg.ui.rateBox->currentText().toStdString(), "24750");

    dlg.ui.destinationEdit->setText(QString::fromStdString(dir.File("found.wav")));
    dlg.ui.destinationType->setCurrentIndex(kTypeWav);
    QTest::mouseClick(dlg.ui.convertButton, Qt::LeftButton);
    const Bytes wav = ReadBytes(dir.File("found.wav"));
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16 | wav[27] << 24, 24750);
}

// A file that plays at its own rate leaves the box alone under the keys:
// the box holds the rate of the next .sam, not this file's.
TEST_F(PlayCommandTest, KeysLeaveTheRateBoxAloneWhereTheFileHasItsOwnRate) {
    RealTimeDevice();
    const struct {
        const char* name;
        Bytes bytes;
        FileType type;
    } cases[] = {
        {"own.wav", fixture::Mono8Wav(44100, PatternBytes(44100)), kTypeWav},
        {"own.smp", fixture::WrittenSmp("OWN.SMP", "own", 44100, PatternBytes(44100)), kTypeSmp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File(c.name), c.bytes);
        dlg.ui.rateBox->setCurrentIndex(0);  // 8363
        QString status;
        const QMetaObject::Connection follow = QObject::connect(
            &dlg, &TFilesDlg::StatusChanged, [&](const QString& text) { status = text; });
        QTimer::singleShot(300ms, [&] {
            QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Down);
            QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Escape);
        });
        Play(dir.File(c.name), c.type);
        QObject::disconnect(follow);

        EXPECT_EQ(status.toStdString().rfind(std::string("Stopped ") + c.name + " at 41625 Hz", 0),
                  0u)
            << status.toStdString();
        EXPECT_EQ(dlg.ui.rateBox->currentText().toStdString(), "8363");
    }
}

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

// A module as Source plays the sample selected in its list, as the module
// stores it, at the rate its tracker plays it.
TEST_F(PlayCommandTest, ModulePlaysTheSelectedSample) {
    fixture::S3mModule song;
    song.samples = {Slot("Lead", 4000, 20), Slot("Bass", 4000, -30, 16000)};
    WriteBytes(dir.File("song.s3m"), fixture::S3m(song).bytes);
    dlg.ui.sourceEdit->setText(QString::fromStdString(dir.File("song.s3m")));
    dlg.ui.sourceType->setCurrentIndex(kTypeSam);
    dlg.ui.rateBox->setEditText("abc");  // a module's samples have rates of their own
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.ui.sampleList->count() == 2; }));
    dlg.ui.sampleList->setCurrentRow(1);
    QString status;
    QObject::connect(&dlg, &TFilesDlg::StatusChanged, [&](const QString& text) { status = text; });
    ModalWatch watch;
    QTimer::singleShot(300ms, [&] { QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Escape); });

    QTest::mouseClick(dlg.ui.playButton, Qt::LeftButton);

    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(status.toStdString().rfind("Stopped song.s3m sample 2 at 16000 Hz", 0), 0u)
        << status.toStdString();
    EXPECT_GT(ReadBytes(played).size(), 0u);
}

// A loop dragged on the strip while the sound plays is what plays from then
// on: a sample of a high half and a low half, looped over the low half only,
// ends its sound low; the cursor followed the sound meanwhile.
TEST_F(PlayCommandTest, ALoopDraggedOnTheStripWhileItPlaysIsWhatPlays) {
    RealTimeDevice();
    Bytes samples(11025, 0x40);                              // +64: .sam bytes are signed
    std::fill(samples.begin() + 5512, samples.end(), 0xC0);  // -64
    WriteBytes(dir.File("halves.sam"), samples);
    dlg.ui.rateBox->setCurrentIndex(2);  // 22050
    dlg.ui.sourceEdit->setText(QString::fromStdString(dir.File("halves.sam")));
    dlg.ui.sourceType->setCurrentIndex(kTypeSam);
    TWaveStrip* strip = dlg.ui.waveStrip;
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->Frames() == samples.size(); }));
    std::optional<std::uint64_t> cursorAt;
    // Once the sound plays, the low half is dragged out as the loop; once
    // the cursor has come round that loop five times (over a second of it),
    // Escape.
    bool dragged = false;
    QObject::connect(&dlg, &TFilesDlg::StatusChanged, [&](const QString& text) {
        if (dragged || !text.startsWith(QStringLiteral("Playing"))) return;
        dragged = true;
        const int y = strip->height() / 2;
        QTest::mousePress(strip, Qt::LeftButton, Qt::AltModifier,
                          QPoint(strip->width() / 2 + 4, y));
        QTest::mouseMove(strip, QPoint(strip->width() - 2, y));
        QTest::mouseRelease(strip, Qt::LeftButton, Qt::AltModifier, QPoint(strip->width() - 2, y));
    });
    int rounds = 0;
    std::uint64_t last = 0;
    QTimer watchCursor;
    QObject::connect(&watchCursor, &QTimer::timeout, [&] {
        const std::optional<std::uint64_t> at = strip->PlayingAt();
        if (!dragged || !at || !strip->Loop() || *at < strip->Loop()->begin) return;
        if (*at < last) ++rounds;
        last = *at;
        cursorAt = at;
        if (rounds == 5) QTest::keyClick(dlg.ui.sourceEdit, Qt::Key_Escape);
    });
    watchCursor.start(10);

    Play(dir.File("halves.sam"), kTypeSam);

    EXPECT_EQ(rounds, 5);
    ASSERT_TRUE(strip->Loop().has_value());
    EXPECT_GT(strip->Loop()->begin, samples.size() / 2);
    const Bytes output = ReadBytes(played);
    ASSERT_GT(output.size(), 2u * kLivePlayRate / 2);
    // The last second (Escape's fade and the device's silence at its end
    // included): nothing of the high half, and mostly the low.
    std::size_t low = 0;
    const std::size_t from = output.size() - 2 * kLivePlayRate;
    for (std::size_t i = from; i + 1 < output.size(); i += 2) {
        const auto value = static_cast<std::int16_t>(output[i] | output[i + 1] << 8);
        ASSERT_LT(value, 1000) << i << " of " << output.size();
        if (value < -8000) ++low;
    }
    EXPECT_GT(low, kLivePlayRate / 2);
    ASSERT_TRUE(cursorAt.has_value());
    EXPECT_GE(*cursorAt, strip->Loop()->begin);
    EXPECT_FALSE(strip->PlayingAt().has_value());
}

// A failed Play says so in place of what the status said before.
TEST_F(PlayCommandTest, MissingFileShowsTheOpeningErrorOnceAndPlaysNothing) {
    QString status = "Stopped other.sam at 8363 Hz";
    QObject::connect(&dlg, &TFilesDlg::StatusChanged, [&](const QString& text) { status = text; });
    ModalWatch watch;

    Play(dir.File("missing.wav"), kTypeWav);

    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].text.rfind("Error opening file " + dir.File("missing.wav") + ".", 0),
              0u);
    EXPECT_FALSE(FileExists(played));
    EXPECT_EQ(status.toStdString(), "missing.wav was not played");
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

    PlayLongSam(10, 500ms, [&] {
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
    EXPECT_EQ(during.status.toStdString(),
              "Playing long.sam at 22050 Hz (Up/Down: a semitone, PgUp/PgDn: an octave, "
              "Right/Left: a tenth, Space pauses, Esc stops)");
    EXPECT_EQ(status.toStdString().rfind("Stopped long.sam at 22050 Hz", 0), 0u)
        << status.toStdString();
    EXPECT_EQ(dlg.ui.sourceEdit->text().toStdString(), typedBefore);
    EXPECT_TRUE(dlg.isVisible());  // Exit was dropped too
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_LT(SecondsOfLiveOutput(ReadBytes(played), 1), 5);  // the sound is ten
}

TEST_F(PlayCommandTest, ClosingTheWindowStopsTheSound) {
    RealTimeDevice();
    ModalWatch watch;
    PlayLongSam(10, 300ms, [&] { dlg.close(); });
    EXPECT_TRUE(watch.seen.empty());
    EXPECT_LT(SecondsOfLiveOutput(ReadBytes(played), 1), 5);  // the sound is ten
}

TEST_F(PlayCommandTest, StalledDeviceShowsTheMciErrorBox) {
    qputenv("SDL_DISKAUDIODELAY", "1000");
    TWaveOutProbe probe;
    probe.stallMargin = 200ms;
    SetWaveOutProbe(&probe);
    ModalWatch watch;

    PlayLongSam(10, 0ms, [] {});

    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].title, "MCI-Error");
    EXPECT_EQ(watch.seen[0].text, WaveOutErrorText(kWaveStalled));
    // A period a second: the sound alone would take minutes.
    EXPECT_LT(SecondsOfLiveOutput(ReadBytes(played), 1), 1);
}

// A sound system that never lets go of its device (the disk driver's write
// into a full FIFO that nobody reads does not return): the box is shown and
// Play ends soon after, the window free again.
TEST_F(PlayCommandTest, DeviceThatNeverLetsGoShowsTheBoxAndEndsThePlay) {
    const std::string fifoPath = dir.File("device.fifo");
    StalledFifo fifo(fifoPath, 60s);
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(fifoPath));
    TWaveOutProbe probe;
    probe.stallMargin = 200ms;
    SetWaveOutProbe(&probe);
    ModalWatch watch;

    PlayLongSam(10, 0ms, [] {});

    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].text, WaveOutErrorText(kWaveStalled));
    EXPECT_FALSE(fifo.Rescued()) << "Play waited for the device to let go";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(fifo.DrainUntilClosed()) << "the device was never closed";
}

}  // namespace
