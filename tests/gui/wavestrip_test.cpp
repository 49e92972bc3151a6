// The waveform strip on its own: what it writes of the sample, where a
// point snaps to, and how a Shift+click sets the loop as an edit.
#include "app/wavestrip.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "sound/formats/sampleload.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

// 30000 frames of 16-bit mono that cross zero every 100th frame, with a
// loop and a sustain loop.
std::unique_ptr<TSampleFile> Square() {
    std::vector<int> values;
    for (int frame = 0; frame < 30000; ++frame) values.push_back((frame / 100) % 2 ? -9000 : 9000);
    TSampleDescription description;
    description.rate = 22050;
    description.bits = 16;
    description.loop = TSampleLoop{8000, 26000};
    description.sustainLoop = TSampleLoop{3000, 10000};
    std::unique_ptr<TSampleFile> sample = NewSampleFile(kTypeWav);
    sample->SetData(NewBuffer(fixture::Pcm16(values)), description);
    return sample;
}

TEST(WaveStripTest, ShowsTheSampleAndSetsItsLoopAsAnEdit) {
    TWaveStrip strip;
    strip.resize(400, 80);
    strip.show();
    strip.ShowSample(Square());
    EXPECT_EQ(strip.Caption().toStdString(),
              "30000 frames, 22050 Hz 16-bit mono, loop 8000 to 26000, sustain loop 3000 to 10000");
    EXPECT_FALSE(strip.Edits().Any());

    // A point goes to the nearest crossing, within a few pixels of frames.
    EXPECT_EQ(strip.NearestZeroCrossing(8030), 8000u);
    EXPECT_EQ(strip.NearestZeroCrossing(8070), 8100u);

    // Shift+click a little right of the begin: the begin moves there,
    // snapped; the end stays.
    QSignalSpy changed(&strip, &TWaveStrip::LoopChanged);
    const int x = 1 + static_cast<int>(398 * 9000 / 30000);
    QTest::mouseClick(&strip, Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 50));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(strip.Edits().Any());
    ASSERT_TRUE(strip.Loop());
    EXPECT_EQ(strip.Loop()->end, 26000u);
    EXPECT_NEAR(strip.Loop()->begin, 9000, 100);
    EXPECT_EQ(strip.Loop()->begin % 100, 0u);
    EXPECT_NE(strip.Caption().toStdString().find("(set here)"), std::string::npos);

    // Another sample starts again from its own loop.
    strip.ShowSample(Square());
    EXPECT_FALSE(strip.Edits().Any());
}

}  // namespace
