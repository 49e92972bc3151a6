// The options row under the buttons: each check box reaches the conversion
// as the command line's option does, the status line says what it did, and
// an option that cannot act on the destination type is greyed out.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/filesdlg.h"
#include "app/soundapp.h"
#include "modalwatch.h"
#include "sound/formats/filetype.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

constexpr std::uint32_t kFrames = 96000;

// A 16-bit stereo tone at half scale, 44100 Hz, both channels alike: more
// than a ScreamTracker 3 sample holds, and 6 dB below full scale.
Bytes HalfScaleStereoTone() {
    std::vector<int> values;
    for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
        const int value = static_cast<int>(std::lround(16383 * std::sin(frame * 0.05)));
        values.push_back(value);
        values.push_back(value);
    }
    return fixture::Wav(fixture::Pcm(44100, 16, 2), fixture::Pcm16(values));
}

struct OptionsCase {
    const char* what;
    bool keep, dither, normalize, fit;
    std::uint8_t flags;     // of the .smp header
    std::uint32_t length;   // frames
    std::uint8_t volume;    // 0 to 64
    std::uint32_t c2Speed;  // 0: below 44100
    const char* status;
};

std::ostream& operator<<(std::ostream& out, const OptionsCase& c) { return out << c.what; }

const OptionsCase kOptionsCases[] = {
    {"none", false, false, false, false, 0, kFrames, 64, 44100, "1 file converted"},
    {"keep 16-bit/stereo", true, false, false, false, fixture::kSmpStereo | fixture::kSmp16Bit,
     kFrames, 64, 44100, "1 file converted (16 bits and stereo kept)"},
    {"dither", false, true, false, false, 0, kFrames, 64, 44100, "1 file converted (dithered)"},
    {"normalise", false, false, true, false, 0, kFrames, 32, 44100,
     "1 file converted (normalised: level +6.0 dB, volume 32 gives it back)"},
    {"fit for ScreamTracker 3", false, false, false, true, 0, 0, 64, 0,
     "1 file converted (resampled 44100 -> "},
};

class OptionsTest : public ::testing::TestWithParam<OptionsCase> {
protected:
    OptionsTest() { frame->show(); }

    TempDir dir;
    std::unique_ptr<TFrameWindow> frame = TSoundApp::MakeMainWindow();
    TFilesDlg* dlg = TSoundApp::FilesDlgOf(*frame);
};

TEST_P(OptionsTest, EachCheckBoxActsOnTheSmpAndTheStatusSaysWhatItDid) {
    const OptionsCase& c = GetParam();
    WriteBytes(dir.File("tone.wav"), HalfScaleStereoTone());
    dlg->ui.sourceEdit->setText(QString::fromStdString(dir.File("tone.wav")));
    dlg->ui.destinationEdit->setText(QString::fromStdString(dir.File("tone.smp")));
    dlg->ui.destinationType->setCurrentIndex(kTypeSmp);
    // Clicked as a user would: the options hold what was clicked.
    const std::pair<QCheckBox*, bool> boxes[] = {{dlg->ui.keepFormatBox, c.keep},
                                                 {dlg->ui.ditherBox, c.dither},
                                                 {dlg->ui.normalizeBox, c.normalize},
                                                 {dlg->ui.fitST3Box, c.fit}};
    for (const auto& [box, on] : boxes)
        if (on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    ModalWatch watch;

    QTest::mouseClick(dlg->ui.convertButton, Qt::LeftButton);
    const std::string status = frame->StatusText().toStdString();
    // The same with every box cleared again, for the data to compare.
    dlg->ui.destinationEdit->setText(QString::fromStdString(dir.File("plain.smp")));
    for (const auto& [box, on] : boxes) box->setChecked(false);
    QTest::mouseClick(dlg->ui.convertButton, Qt::LeftButton);

    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(status.rfind(c.status, 0), 0u) << status;
    const Bytes smp = ReadBytes(dir.File("tone.smp"));
    const Bytes plain = ReadBytes(dir.File("plain.smp"));
    ASSERT_GE(smp.size(), 80u);
    ASSERT_GE(plain.size(), 80u);
    const bool anyOption = c.keep || c.dither || c.normalize || c.fit;
    EXPECT_EQ(Bytes(plain.begin() + 80, plain.end()) == Bytes(smp.begin() + 80, smp.end()),
              !anyOption)
        << "each option changes the data";
    EXPECT_EQ(smp[31], c.flags);
    EXPECT_EQ(smp[28], c.volume);
    const std::uint32_t length = static_cast<std::uint32_t>(fixture::GetLE(smp, 16, 4));
    const std::uint32_t c2Speed = static_cast<std::uint32_t>(fixture::GetLE(smp, 32, 4));
    if (c.length != 0) {
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(c2Speed, c.c2Speed);
    } else {
        EXPECT_LE(length, 64000u);
        EXPECT_LT(c2Speed, 44100u);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, OptionsTest, ::testing::ValuesIn(kOptionsCases));

// The options follow the destination type: keeping 16 bits and the fit are
// for .smp files, dither for 8-bit data; normalising is for every type.
TEST(OptionsRowTest, OptionsThatCannotActOnTheDestinationTypeAreGreyedOut) {
    TFilesDlg dlg;
    const struct {
        FileType type;
        bool keep, dither, normalize, fit;
    } cases[] = {
        {kTypeWav, false, false, true, false},
        {kTypeSam, false, true, true, false},
        {kTypeSmp, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TypeName(c.type));
        dlg.ui.destinationType->setCurrentIndex(c.type);
        EXPECT_EQ(dlg.ui.keepFormatBox->isEnabled(), c.keep);
        EXPECT_EQ(dlg.ui.ditherBox->isEnabled(), c.dither);
        EXPECT_EQ(dlg.ui.normalizeBox->isEnabled(), c.normalize);
        EXPECT_EQ(dlg.ui.fitST3Box->isEnabled(), c.fit);
    }
}

}  // namespace
