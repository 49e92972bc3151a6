// The built-in reporters: the message boxes for failures and block failures,
// and the four-way question, each answered from a timer.
#include "app/reporters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/yesnoalwnevdlg.h"
#include "modalwatch.h"
#include "platform/waveerrors.h"
#include "sound/formats/sam.h"
#include "sound/sample/errors.h"
#include "support/testsupport.h"

namespace {

// A window that owns the reporters for the test, and the built-in
// reporters in force, as the converter dialog installs them.
class ReporterTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so `owner` is already a complete widget when its
    // address is handed over.
    ReporterTest() { InstallReporters(static_cast<QWidget*>(&owner), {}, {}); }
    // Runs before `owner` is destroyed, so the installed reporters let go of the widget while it
    // still exists.
    ~ReporterTest() override { InstallReporters(nullptr, {}, {}); }

    // Never shown; the tests compare its address with the parent of the box or dialog that came
    // up.
    QWidget owner;
};

// `make` is a factory because a `unique_ptr` cannot be copied, while the parameter generator
// copies its cases. It also gives a fresh error object per run.
struct ErrorCase {
    const char* what;
    std::function<std::unique_ptr<TXSound>()> make;
    const char* caption;  // nullptr: nothing is shown
    std::string text;
    std::string reason = {};  // the line under the text
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name, not its raw
// bytes, when a test fails.
std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.what; }

// The last three rows have a null caption: a declined file, a question code and the unknown code
// 77 must all pass without a box. A row that leaves out `reason` expects the line under the text
// to be empty.
const ErrorCase kErrorCases[] = {
    {"open", [] { return std::make_unique<TXFile>(kErrOpen, "C:\\S\\DRUM.WAV"); }, "Vantrix error",
     "Error opening file C:\\S\\DRUM.WAV."},
    {"not wave", [] { return std::make_unique<TXFile>(kErrNotWave, "/snd/kick.wav"); },
     "Vantrix error", "/snd/kick.wav is not a .WAV file."},
    {"write", [] { return std::make_unique<TXFile>(kErrWrite, "/out/"); }, "Vantrix error",
     "Error writing file /out/."},
    {"write with reason",
     [] { return std::make_unique<TXFile>(kErrWrite, "/out/a.wav", "No space left on device"); },
     "Vantrix error", "Error writing file /out/a.wav.", "No space left on device"},
    {"device", [] { return std::make_unique<TXMM>(kErrDevice, kWaveBadFormat); }, "MCI-Error",
     WaveOutErrorText(kWaveBadFormat)},
    {"declined", [] { return std::make_unique<TXFile>(kErrDeclined, "/snd/raw.smp"); }, nullptr,
     ""},
    {"question code", [] { return std::make_unique<TXQuestion>(kQuestionNoHeader, "a.smp"); },
     nullptr, ""},
    {"unknown code", [] { return std::make_unique<TXFile>(77, "a.wav"); }, nullptr, ""},
};

// `WithParamInterface` is used, not `TestWithParam`, because `ReporterTest` already brings in
// `::testing::Test` and a second copy of that base would be ambiguous.
class ErrorBoxTest : public ReporterTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorBoxTest, ShowsCaptionTextOkAndWarningIconOverTheOwnerOrNothing) {
    const ErrorCase& c = GetParam();
    ModalWatch watch;
    // The watch has to exist before this call, which does not return until the box is answered.
    // The temporary from `make()` lives to the end of the statement, so the reference stays good
    // all that time.
    ReportError(*c.make());
    if (c.caption == nullptr) {
        EXPECT_TRUE(watch.seen.empty());
        return;
    }
    ASSERT_EQ(watch.seen.size(), 1u);
    const SeenModal& box = watch.seen[0];
    EXPECT_TRUE(box.messageBox);
    EXPECT_EQ(box.title, c.caption);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.informative, c.reason);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.parent, &owner);
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorBoxTest, ::testing::ValuesIn(kErrorCases));

// Runs `action` as the unprivileged user when the test runs as root, whom
// no file's permissions stop. Real and effective user both change (access()
// asks as the real one); the saved one stays root, to come back.
void AsOrdinaryUser(const std::function<void()>& action) {
    // The effective user decides: an ordinary user runs the action directly, with no switch before
    // or after.
    const bool root = ::geteuid() == 0;
    if (root) {
        // Keeping 0 as the saved user is what permits the second `setresuid`, since an
        // unprivileged process may only take ids it already holds. The group ids do not change. If
        // the switch fails, the assertion leaves this function and `action` never runs.
        ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
    }
    action();
    if (root) {
        ASSERT_EQ(::setresuid(0, 0, 0), 0);
    }
}

struct RealFailureCase {
    const char* what;
    // Prepares the directory and gives the path that the .sam is saved to.
    std::function<std::string(const TempDir&)> destination;
    const char* reason;
    bool permissions = false;  // the case is about permissions, which root has all of
};

std::ostream& operator<<(std::ostream& out, const RealFailureCase& c) { return out << c.what; }

// The missing directory and the directory used as a file fail for root as well, so those rows
// leave `permissions` false.
const RealFailureCase kRealFailures[] = {
    {"missing directory", [](const TempDir& d) { return d.File("missing/x.sam"); },
     "No such file or directory"},
    {"read-only file",
     [](const TempDir& d) {
         // These three bytes are what the test expects to find again after the refused save.
         WriteBytes(d.File("locked.sam"), Bytes{1, 2, 3});
         // The directory is opened to everybody so that the refusal comes from the file's own
         // mode. A closed directory would give the same "Permission denied" and hide the
         // difference.
         std::filesystem::permissions(d.Path(), std::filesystem::perms::all);
         // Replaces the whole mode, giving 0444. The group has no write bit either, which matters
         // because `AsOrdinaryUser` keeps root's groups.
         std::filesystem::permissions(d.File("locked.sam"),
                                      std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
         return d.File("locked.sam");
     },
     "Permission denied", true},
    {"a directory", [](const TempDir& d) { return d.Path().string(); }, "Is a directory"},
};

class RealFailureTest : public ReporterTest,
                        public ::testing::WithParamInterface<RealFailureCase> {};

TEST_P(RealFailureTest, WriteErrorBoxGivesTheSystemsReasonUnderItsText) {
    const RealFailureCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.File("src.sam"), PatternBytes(64));
    const std::string destination = c.destination(dir);
    // Asked before the save, as is the content below: true for the locked file, false for the
    // missing path and the directory, which have no old bytes to compare.
    const bool file = std::filesystem::is_regular_file(destination);
    const Bytes before = file ? ReadBytes(destination) : Bytes{};
    TSAMFile sample(dir.File("src.sam"));
    ASSERT_TRUE(sample.valid);
    ModalWatch watch;

    // The sample was read under its source name; from here on a save goes to the destination
    // instead.
    sample.SetName(destination);
    if (c.permissions)
        AsOrdinaryUser([&] { sample.Save(); });
    else
        sample.Save();
    EXPECT_FALSE(sample.valid);
    ReportOutcome(sample.outcome);  // what the programs do with a failed save

    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].text, "Error writing file " + destination + ".");
    EXPECT_EQ(watch.seen[0].informative, c.reason);
    // A failed save must leave the file that was there byte for byte as it was.
    if (file) {
        EXPECT_EQ(ReadBytes(destination), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Reasons, RealFailureTest, ::testing::ValuesIn(kRealFailures));

// Uses no `ReporterTest` fixture: the parent expected here is the window with the focus, not an
// installed owner, so the window must be active before the call.
TEST(BlockFailureBoxTest, ShowsCaptionAndTextWithoutIconOverTheFocusedWindow) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();
    ModalWatch watch;
    ShowBlockFailure("AAAAAAAHWrite!", WaveOutErrorText(kWaveStillPlaying));
    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].title, "AAAAAAAHWrite!");
    EXPECT_EQ(watch.seen[0].text, WaveOutErrorText(kWaveStillPlaying));
    EXPECT_EQ(watch.seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(watch.seen[0].parent, &window);
}

// How the user leaves the question dialog, and the answer that gives.
struct AnswerCase {
    const char* what;
    // Called while the dialog is still open inside `AskQuestion`; it has to end the dialog, or the
    // question would not return.
    std::function<void(TYesNoAlwNevDlg&)> leave;
    std::uint16_t answer;
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& c) { return out << c.what; }

// QTest delivers the key straight to the widget it is given, so the focused child is chosen, as
// with a real keyboard. The dialog itself is the fallback when nothing has the focus.
void PressKey(TYesNoAlwNevDlg& dialog, Qt::Key key) {
    QWidget* focus = dialog.focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &dialog, key);
}

// Enter must give the same answer as the Yes button, while Escape and the close button share the
// answer for leaving without a button.
const AnswerCase kAnswerCases[] = {
    {"Enter", [](TYesNoAlwNevDlg& d) { PressKey(d, Qt::Key_Return); }, kAnswerYes},
    {"Escape", [](TYesNoAlwNevDlg& d) { PressKey(d, Qt::Key_Escape); }, kAnswerNone},
    {"close button", [](TYesNoAlwNevDlg& d) { d.close(); }, kAnswerNone},
    {"Yes", [](TYesNoAlwNevDlg& d) { d.ui.yesButton->click(); }, kAnswerYes},
    {"Always", [](TYesNoAlwNevDlg& d) { d.ui.alwaysButton->click(); }, kAnswerAlways},
    {"No", [](TYesNoAlwNevDlg& d) { d.ui.noButton->click(); }, kAnswerNo},
    {"Never", [](TYesNoAlwNevDlg& d) { d.ui.neverButton->click(); }, kAnswerNever},
};

class QuestionTest : public ReporterTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuestionTest, AnswerIsTheButtonsIdentifierOrTwoWithoutAButton) {
    const AnswerCase& c = GetParam();
    std::string line1;
    std::string line2;
    // The labels are copied before `leave` closes the dialog, and checked after `AskQuestion` has
    // returned. A failed assertion in here leaves just the lambda, not the test.
    ModalWatch watch([&](QWidget* modal) {
        auto* dialog = qobject_cast<TYesNoAlwNevDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        line1 = dialog->ui.line1Text->text().toStdString();
        line2 = dialog->ui.line2Text->text().toStdString();
        c.leave(*dialog);
    });

    EXPECT_EQ(AskQuestion(TXQuestion(kQuestionNoHeader, "C:\\S\\DRUM.SMP")), c.answer);

    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].title, "");
    EXPECT_EQ(watch.seen[0].parent, &owner);
    EXPECT_EQ(line1, "C:\\S\\DRUM.SMP has no .SMP header.");
    EXPECT_EQ(line2, "Load anyway?");
}

INSTANTIATE_TEST_SUITE_P(Ways, QuestionTest, ::testing::ValuesIn(kAnswerCases));

// An open error is answered with No straight away, and no dialog appears.
TEST_F(ReporterTest, OnlyTheNoHeaderCodeIsAsked) {
    ModalWatch watch;
    EXPECT_EQ(AskQuestion(TXFile(kErrOpen, "a.smp")), kAnswerNo);
    EXPECT_TRUE(watch.seen.empty());
}

// The path has 1 + 300 + 9 = 310 characters and the sentence adds 20, far more than the label can
// show. The cut must fall at the front, because the file name stands at the end.
TEST(QuestionDialogTest, LongPathLosesItsBeginningButKeepsNameAndQuestion) {
    const std::string path = "/" + std::string(300, 'd') + "/kick.smp";
    TYesNoAlwNevDlg dialog(nullptr, path + " has no .SMP header.", "Load anyway?");
    const QString shown = dialog.ui.line1Text->text();
    EXPECT_TRUE(shown.endsWith("/kick.smp has no .SMP header."));
    EXPECT_TRUE(shown.startsWith(QChar(0x2026)));  // the ellipsis
    // Measured in the label's own font, so the check holds whatever font the machine supplies.
    EXPECT_LE(dialog.ui.line1Text->fontMetrics().horizontalAdvance(shown),
              dialog.ui.line1Text->width());
    // The shortening touches the label's text alone: the tooltip and `line1` still hold the whole
    // sentence.
    EXPECT_EQ(dialog.ui.line1Text->toolTip().toStdString(), path + " has no .SMP header.");
    EXPECT_EQ(dialog.line1, path + " has no .SMP header.");
}

}  // namespace
