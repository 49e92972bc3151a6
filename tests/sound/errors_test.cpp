/*
 * Checks the captions, messages and question lines that failure and question objects turn into,
 * and the program-wide reporter settings that deliver them. The text tests build an object and
 * compare its strings directly. The settings tests share state across the process: one installs
 * its own reporters here and clears them at the end, while the others run in child processes and
 * are judged by exit code and standard error.
 */
#include "sound/sample/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/waveerrors.h"

namespace {

// `name` only labels a failing row through SCOPED_TRACE; empty caption and message mean that
// nothing is to be shown for that code.
struct TextCase {
    const char* name;
    std::uint16_t code;
    const char* caption;
    const char* message;
};

TEST(ErrorTexts, EachFileCodeNamesThePathAndQuietCodesShowNothing) {
    const std::string path = "/music/long name with spaces/DRUM.WAV";
    const TextCase cases[] = {
        {"open", kErrOpen, "Vantrix error",
         "Error opening file /music/long name with spaces/DRUM.WAV."},
        {"not wave", kErrNotWave, "Vantrix error",
         "/music/long name with spaces/DRUM.WAV is not a .WAV file."},
        {"write", kErrWrite, "Vantrix error",
         "Error writing file /music/long name with spaces/DRUM.WAV."},
        {"declined", kErrDeclined, "", ""},
        {"a caller's own code", 999, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TXFile failure(c.code, path);
        EXPECT_EQ(ErrorCaption(failure), c.caption);
        EXPECT_EQ(ErrorMessage(failure), c.message);
    }
}

TEST(ErrorTexts, DeviceErrorShowsTheWaveOutputText) {
    const TXMM failure(kErrDevice, kWaveBadFormat);
    EXPECT_EQ(ErrorCaption(failure), "MCI-Error");
    // The expected text comes from WaveOutErrorText itself, so this pins the pass-through and not
    // the wording. Two empty strings would also compare equal, hence the check that follows.
    EXPECT_EQ(ErrorMessage(failure), WaveOutErrorText(kWaveBadFormat));
    EXPECT_FALSE(ErrorMessage(failure).empty());
}

TEST(ErrorTexts, QuestionNamesTheFileOnItsFirstLine) {
    const TXQuestion question(kQuestionNoHeader, "C:\\S\\DRUM.SMP");
    EXPECT_EQ(QuestionLine1(question), "C:\\S\\DRUM.SMP has no .SMP header.");
    EXPECT_EQ(QuestionLine2(), "Load anyway?");
    // A question's text comes from the two line functions alone; asked for an error message, it
    // gives an empty one.
    EXPECT_EQ(ErrorMessage(question), "");
}

TEST(ReporterSettings, SecondInstallReplacesOwnerAndBothReporters) {
    // Only the addresses of these two matter, as distinct owners to compare. Both pairs of
    // reporters append to `seen`, so a call that still reached the first pair would show up in the
    // final comparison.
    int firstOwner = 0, secondOwner = 0;
    std::string seen;
    InstallReporters(
        &firstOwner,
        [&](const TXSound&) -> std::uint16_t {
            seen += "q1 ";
            return kAnswerYes;
        },
        [&](const TXSound&) { seen += "e1 "; });
    EXPECT_EQ(OwnerWindow(), &firstOwner);
    InstallReporters(
        &secondOwner,
        [&](const TXSound&) -> std::uint16_t {
            seen += "q2 ";
            return kAnswerNever;
        },
        [&](const TXSound& failure) { seen += "e2:" + std::to_string(failure.code) + " "; });

    EXPECT_EQ(OwnerWindow(), &secondOwner);
    EXPECT_EQ(AskQuestion(TXQuestion(kQuestionNoHeader, "x.smp")), kAnswerNever);
    ReportError(TXFile(kErrDeclined, "x.smp"));  // code 3 reaches the reporter too
    EXPECT_EQ(seen, "q2 e2:3 ");
    // The installed lambdas hold references to locals of this test, so they have to be replaced
    // before it returns.
    InstallReporters(nullptr, {}, {});
}

// The settings are program-wide and the cases below are about their state
// before InstallReporters and about the registered built-in reporters, so each
// runs in a fresh copy of this program (threadsafe death tests re-execute it)
// and tells what happened on standard error.
class ReporterSettingsInFreshProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ReporterSettingsInFreshProcess, BeforeInstallFailuresGoToStandardError) {
    // The pattern is anchored at both ends and has the MCI-Error line directly after the first
    // one, so output for the declined failure between them would break the match.
    EXPECT_EXIT(
        {
            ReportError(TXFile(kErrOpen, "/tmp/a b.wav"));
            ReportError(TXFile(kErrDeclined, "/tmp/quiet.smp"));
            ReportError(TXMM(kErrDevice, kWaveNoDevice));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^Vantrix error: Error opening file /tmp/a b\\.wav\\.\nMCI-Error: [^\n]+\n$");
}

TEST_F(ReporterSettingsInFreshProcess, BeforeInstallTheQuestionIsAnsweredNo) {
    // The exit code carries the answer out of the child process: 0 for kAnswerNo, 1 for any other.
    EXPECT_EXIT(
        std::exit(AskQuestion(TXQuestion(kQuestionNoHeader, "/tmp/raw.smp")) == kAnswerNo ? 0 : 1),
        ::testing::ExitedWithCode(0), "/tmp/raw\\.smp has no \\.SMP header\\. Load anyway\\?");
}

TEST_F(ReporterSettingsInFreshProcess, EmptyReporterArgumentsStandForTheBuiltInOnes) {
    // Each install is followed by one question and one failure, giving three pairs of words in the
    // expected output. The third pair is "builtin-q own-e": an empty argument brings the built-in
    // reporter back, and does not keep the "own-q" installed before it.
    EXPECT_EXIT(
        {
            SetDefaultReporters(
                [](const TXSound&) -> std::uint16_t {
                    std::cerr << "builtin-q ";
                    return 0;
                },
                [](const TXSound& f) { std::cerr << "builtin-e" << f.code << ' '; });
            const TXQuestion question(kQuestionNoHeader, "x.smp");
            const TXFile failure(kErrWrite, "x.wav");

            InstallReporters(nullptr, nullptr, nullptr);
            AskQuestion(question);
            ReportError(failure);
            InstallReporters(
                nullptr,
                [](const TXSound&) -> std::uint16_t {
                    std::cerr << "own-q ";
                    return 0;
                },
                nullptr);
            AskQuestion(question);
            ReportError(failure);
            InstallReporters(nullptr, nullptr, [](const TXSound&) { std::cerr << "own-e "; });
            AskQuestion(question);
            ReportError(failure);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^builtin-q builtin-e4 own-q builtin-e4 builtin-q own-e $");
}

}  // namespace
