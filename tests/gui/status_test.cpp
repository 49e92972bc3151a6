// The status line under the dialog, and the refusal of a rate box that a run
// would use but that holds no rate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "app/filesdlg.h"
#include "app/soundapp.h"
#include "app/statusline.h"
#include "app/statustext.h"
#include "modalwatch.h"
#include "sound/formats/filetype.h"
#include "sound/formats/smp.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

// Checks the status line in three ways: its wording, from requests, totals and outcomes built by
// hand; its shortening, with ElidedStatus given a width in pixels; and its use in the window,
// where tests call Fill, click Convert or Play and read the status, the boxes a ModalWatch saw and
// the files on disk. kRateCases serves both buttons, so a row added there is tried on Convert and,
// if it is refused, on Play as well. PrintTo is outside the unnamed namespace so that googletest
// finds it in QString's own, the global one.
static void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

TConvertRequest Request(const char* pattern, FileType from, FileType to) {
    TConvertRequest request;
    request.sourcePattern = pattern;
    request.sourceType = from;
    request.destinationType = to;
    return request;
}

TConvertTotals Totals(unsigned matched, unsigned converted, unsigned failed) {
    TConvertTotals totals;
    totals.matched = matched;
    totals.converted = converted;
    totals.failed = failed;
    return totals;
}

TPlayOutcome Outcome(TPlayOutcome::Result result, std::uint32_t rate, double seconds,
                     std::optional<double> hz = std::nullopt) {
    TPlayOutcome outcome;
    outcome.result = result;
    outcome.rate = rate;
    outcome.seconds = seconds;
    // Without hz the pitch stays unset and the text ends without a note name. The table's 440 *
    // 1.002 Hz is 1200 * log2(1.002) = 3.46 cents above A4, shown as +3, and 261.63 * 0.99 Hz is
    // 17.4 cents below C4, shown as -17.
    if (hz) outcome.pitch = NamePitch(*hz, rate);
    return outcome;
}

TEST(StatusTextTest, SaysWhatARunDid) {
    // The rows also fix what the text rounds or leaves out: 75.4 s becomes 1 min 15 s, a failed
    // count of 0 is not mentioned, and a stopped play names its rate but not its 2.5 s. With equal
    // types the five matched files go unmentioned too.
    const struct {
        const char* what;
        QString text;
        const char* expected;
    } cases[] = {
        {"all converted",
         ConvertStatusText(Request("/s/*.sam", kTypeSam, kTypeWav), Totals(3, 3, 0)),
         "3 files converted"},
        {"one converted",
         ConvertStatusText(Request("/s/a.sam", kTypeSam, kTypeWav), Totals(1, 1, 0)),
         "1 file converted"},
        {"some failed", ConvertStatusText(Request("/s/*.wav", kTypeWav, kTypeSmp), Totals(4, 3, 1)),
         "3 files converted, 1 failed"},
        {"all failed", ConvertStatusText(Request("/s/*.wav", kTypeWav, kTypeSmp), Totals(2, 0, 2)),
         "0 files converted, 2 failed"},
        {"no match",
         ConvertStatusText(Request("/home/me/x/*.wva", kTypeWav, kTypeSam), Totals(0, 0, 0)),
         "No file matches /home/me/x/*.wva"},
        {"empty pattern", ConvertStatusText(Request("", kTypeWav, kTypeSmp), Totals(0, 0, 0)),
         "No file matches an empty source name"},
        {"equal types", ConvertStatusText(Request("/s/*.smp", kTypeSmp, kTypeSmp), Totals(5, 0, 0)),
         "Source and destination types are the same: nothing converted"},
        {"played", PlayStatusText("/snd/kick.sam", Outcome(TPlayOutcome::kPlayed, 11025, 2.5)),
         "kick.sam: 11025 Hz, 2.50 s"},
        {"played long", PlayStatusText("loop.wav", Outcome(TPlayOutcome::kPlayed, 44100, 75.4)),
         "loop.wav: 44100 Hz, 1 min 15 s"},
        {"played in tune",
         PlayStatusText("/snd/a.sam", Outcome(TPlayOutcome::kPlayed, 8000, 1, 440 * 1.002)),
         "a.sam: 8000 Hz, 1.00 s, A4 +3 cents"},
        {"stopped", PlayStatusText("/snd/kick.sam", Outcome(TPlayOutcome::kStopped, 24750, 2.5)),
         "Stopped kick.sam at 24750 Hz"},
        {"stopped flat",
         PlayStatusText("/snd/a.sam", Outcome(TPlayOutcome::kStopped, 24750, 1, 261.63 * 0.99)),
         "Stopped a.sam at 24750 Hz, C4 -17 cents"},
        {"play failed", PlayStatusText("/snd/kick.sam", Outcome(TPlayOutcome::kFailed, 0, 0)),
         "kick.sam was not played"},
        {"playing", PlayingStatusText("/snd/kick.sam", 22050, TPlayingKeys::kOn),
         "Playing kick.sam at 22050 Hz (Up/Down: a semitone, PgUp/PgDn: an octave, Right/Left: a "
         "tenth, Space pauses, Esc stops)"},
        {"paused", PlayingStatusText("/snd/kick.sam", 24750, TPlayingKeys::kPaused),
         "Paused kick.sam at 24750 Hz (Space resumes, Esc stops)"},
        {"playing without keys",
         PlayingStatusText("/snd/kick.sam", 96000, TPlayingKeys::kOff, "why not"),
         "Playing kick.sam at 96000 Hz, Esc stops (no rate keys: why not)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.what;
}

// A status too wide for the window gives up the middle of its paths first,
// keeping the words and the file names, and the middle of the whole line
// only where that is not enough.
TEST(StatusLineTest, LongTextsAreShortenedInTheMiddleOfTheirPaths) {
    const QFontMetrics metrics(QApplication::font());
    const QString deep = QStringLiteral("/home/me/") + QString(40, u'n') + QStringLiteral("/x/");
    const struct {
        const char* what;
        QString text;
        QStringList kept;  // pieces that stay whole
    } cases[] = {
        {"one path", "No file matches " + deep + "*.wva", {"No file matches /home", "/x/*.wva"}},
        {"two paths",
         deep + "a.sam and " + deep + "b.sam would both be written to " + deep + "all.wav",
         {"a.sam and /", "b.sam would both be written to /", "all.wav"}},
        {"no path", QString(200, u'w') + QStringLiteral(" the end"), {"www", "end"}},
    };
    // The limit is measured in the same font as the texts, three times a 25-character piece,
    // because pixel widths differ from system to system and a fixed number might let a long text
    // fit.
    const int width = metrics.horizontalAdvance(QStringLiteral("No file matches /home/me/")) * 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = ElidedStatus(c.text, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
        EXPECT_NE(shown, c.text);
        for (const QString& piece : c.kept)
            EXPECT_TRUE(shown.contains(piece)) << shown.toStdString();
    }
    const QString fits = QStringLiteral("3 files converted");
    EXPECT_EQ(ElidedStatus(fits, metrics, width), fits);
}

class WindowStatusTest : public ::testing::Test {
protected:
    // The members exist before this body runs, so frame can be shown here. Nothing waits for
    // activation: the tests click widgets directly and do not need the keyboard focus.
    WindowStatusTest() { frame->show(); }

    // FileType values serve as indexes into both type lists, so the lists have to keep the enum's
    // order. setEditText puts any text in the rate box, listed or not, which lets a test enter abc
    // or an empty rate.
    void Fill(const std::string& source, FileType from, const std::string& destination, FileType to,
              const char* rate = "11025") {
        dlg->ui.sourceEdit->setText(QString::fromStdString(source));
        dlg->ui.sourceType->setCurrentIndex(from);
        dlg->ui.destinationEdit->setText(QString::fromStdString(destination));
        dlg->ui.destinationType->setCurrentIndex(to);
        dlg->ui.rateBox->setEditText(QString::fromLatin1(rate));
    }

    QString Status() const { return frame->StatusText(); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names = DirectoryEntries(dir.Path().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    std::unique_ptr<TFrameWindow> frame = TSoundApp::MakeMainWindow();
    TFilesDlg* dlg = TSoundApp::FilesDlgOf(*frame);
};

// The status line fits the window, and its tooltip holds the whole text.
TEST_F(WindowStatusTest, TooLongAStatusIsShortenedAndWholeInTheTooltip) {
    // The folder of 120 n's is never created, so the pattern matches nothing and the status has to
    // carry the whole long path.
    const std::string pattern = dir.File(std::string(120, 'n') + "/*.wva");
    Fill(pattern, kTypeWav, dir.File("*.sam"), kTypeSam);
    QTest::mouseClick(dlg->ui.convertButton, Qt::LeftButton);

    const QString whole = QString::fromStdString("No file matches " + pattern);
    EXPECT_EQ(Status(), whole);
    // Without a name findChild returns whichever label it meets first below the status bar, so a
    // second label there could be found instead.
    auto* line = frame->statusBar()->findChild<QLabel*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->toolTip(), whole);
    EXPECT_NE(line->text(), whole);
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("/*.wva"))) << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    EXPECT_LE(frame->width(), dlg->width());  // the window did not grow for it
}

TEST_F(WindowStatusTest, ConvertTellsHowManyFilesItConvertedAndHowManyFailed) {
    // The broken file sorts between two good ones, so a count of 2 shows that the run went on
    // after the failure.
    WriteBytes(dir.File("a.wav"), fixture::Mono8Wav(11025, PatternBytes(40)));
    WriteBytes(dir.File("b.wav"), Bytes(50, 0x55));  // no RIFF file
    WriteBytes(dir.File("c.wav"), fixture::Mono8Wav(8000, PatternBytes(40, 3)));
    Fill(dir.File("*.wav"), kTypeWav, dir.File("*.sam"), kTypeSam);
    ModalWatch watch;

    QTest::mouseClick(dlg->ui.convertButton, Qt::LeftButton);
    EXPECT_EQ(Status(), "2 files converted, 1 failed");
    EXPECT_EQ(watch.seen.size(), 1u);  // the failure's box; success opens none

    Fill(dir.File("*.wva"), kTypeWav, dir.File("*.sam"), kTypeSam);
    QTest::mouseClick(dlg->ui.convertButton, Qt::LeftButton);
    EXPECT_EQ(Status(), QString::fromStdString("No file matches " + dir.File("*.wva")));
}

// What the rate box holds, and whether a run with these types uses it.
struct RateCase {
    const char* what;
    Bytes source;  // the one source file, named src.<its type>
    FileType from;
    FileType to;
    const char* rate;
    bool refused;
};

// googletest prints a row with this when a test fails; without it the message would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const RateCase& c) { return out << c.what; }

// Indexed by FileType and covering the first three values only, so a row of kRateCases has to have
// wav, sam or smp as its source type.
const char* const kExtensions[] = {"wav", "sam", "smp"};

// Globals in one source file are initialised from top to bottom, so kRaw and kHeadedSmp have to
// stand above kRateCases, which copies them.
const Bytes kRaw = PatternBytes(90);
const Bytes kHeadedSmp = fixture::WrittenSmp("SRC.SMP", "src", 8363, PatternBytes(90));

// The rate is needed where the source does not carry one: sam, and smp without a header. There 1
// to 65535 is accepted, even with blanks around it, so 65535 passes and 70000 does not. A wav or a
// headed smp brings its own rate, and with equal types nothing is converted, so abc is no obstacle
// in those rows.
const RateCase kRateCases[] = {
    {"sam not a number", fixture::Sam(kRaw), kTypeSam, kTypeWav, "abc", true},
    {"sam zero", fixture::Sam(kRaw), kTypeSam, kTypeSmp, "0", true},
    {"sam past 65535", fixture::Sam(kRaw), kTypeSam, kTypeWav, "70000", true},
    {"sam negative", fixture::Sam(kRaw), kTypeSam, kTypeWav, "-100", true},
    {"sam empty", fixture::Sam(kRaw), kTypeSam, kTypeWav, "", true},
    {"sam 65535 with blanks", fixture::Sam(kRaw), kTypeSam, kTypeWav, " 65535 ", false},
    {"smp without header", kRaw, kTypeSmp, kTypeWav, "abc", true},
    {"smp with header", kHeadedSmp, kTypeSmp, kTypeWav, "abc", false},
    {"wav", fixture::Mono8Wav(11025, kRaw), kTypeWav, kTypeSam, "abc", false},
    {"sam to sam converts nothing", fixture::Sam(kRaw), kTypeSam, kTypeSam, "abc", false},
};

// WindowStatusTest already derives from ::testing::Test, so WithParamInterface adds the parameter
// alone; TestWithParam would bring in a second Test base.
class RateRefusalTest : public WindowStatusTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateRefusalTest, ConvertRefusesAnUnusableRateOnlyWhereItIsUsedAndThenWritesNothing) {
    const RateCase& c = GetParam();
    const std::string source = dir.File(std::string("src.") + kExtensions[c.from]);
    WriteBytes(source, c.source);
    // The results get a folder of their own, so that counting its entries leaves out the source
    // file beside it.
    std::filesystem::create_directory(dir.Path() / "out");
    Fill(source, c.from, dir.File("out/*.*"), c.to, c.rate);
    ModalWatch watch;

    QTest::mouseClick(dlg->ui.convertButton, Qt::LeftButton);

    const std::vector<std::string> written = DirectoryEntries(dir.File("out"));
    if (c.refused) {
        EXPECT_EQ(watch.Texts(),
                  std::vector<std::string>{"Sample rate must be a whole number from 1 to 65535."});
        EXPECT_EQ(Status(), "Sample rate must be a whole number from 1 to 65535.");
        EXPECT_TRUE(written.empty());
    } else {
        EXPECT_TRUE(watch.seen.empty());
        EXPECT_EQ(written.size(), c.from == c.to ? 0u : 1u);
    }
    EXPECT_EQ(ReadBytes(source), c.source);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateRefusalTest, ::testing::ValuesIn(kRateCases));

// Play reads the same box for the same sources; the rows that play are
// playback's to test.
TEST_F(WindowStatusTest, PlayRefusesTheUnusableRatesThatConvertRefuses) {
    for (const RateCase& c : kRateCases) {
        if (!c.refused) continue;
        SCOPED_TRACE(c.what);
        const std::string source = dir.File(std::string("src.") + kExtensions[c.from]);
        WriteBytes(source, c.source);
        Fill(source, c.from, "", c.to, c.rate);
        // A new watch for each row, so Texts holds this row's box only. The status text is the
        // same in all refused rows and could be left from the row before; the box cannot.
        ModalWatch watch;

        QTest::mouseClick(dlg->ui.playButton, Qt::LeftButton);

        EXPECT_EQ(watch.Texts(),
                  std::vector<std::string>{"Sample rate must be a whole number from 1 to 65535."});
        EXPECT_EQ(Status(), "Sample rate must be a whole number from 1 to 65535.");
    }
}

TEST_F(WindowStatusTest, PlayOfAMissingWavIgnoresTheRateBox) {
    // gone.wav is never written, so the error about opening it shows that the run got past the
    // rate box, which holds abc.
    Fill(dir.File("gone.wav"), kTypeWav, "", kTypeSam, "abc");
    ModalWatch watch;
    QTest::mouseClick(dlg->ui.playButton, Qt::LeftButton);
    EXPECT_EQ(watch.Texts(),
              std::vector<std::string>{"Error opening file " + dir.File("gone.wav") + "."});
}

TEST_F(WindowStatusTest, AHeaderlessSmpRefusedAsNeverLoadedDoesNotNeedTheRate) {
    const std::string source = dir.File("raw.smp");
    WriteBytes(source, kRaw);
    Fill(source, kTypeSmp, dir.File("*.wav"), kTypeWav, "abc");
    // The same bytes and rate are refused in the "smp without header" row; the remembered answer
    // makes the difference, as a file that will not be loaded needs no rate.
    dlg->rememberedAnswer.Remember(kAnswerNever);
    ModalWatch watch;
    QTest::mouseClick(dlg->ui.convertButton, Qt::LeftButton);
    EXPECT_TRUE(watch.seen.empty());
    EXPECT_EQ(Status(), "0 files converted, 1 failed");
}

}  // namespace
