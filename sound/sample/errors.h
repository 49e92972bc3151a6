// The sound library's error model. A load or save that fails raises one of
// the TXSound family, catches it itself and keeps it in its outcome
// (TSoundOutcome): a value that the caller receives, with the notes and the
// damage of what succeeded. A file object keeps its last outcome beside its
// `valid` flag. The library shows nothing and asks nobody on its own: the
// one question, whether a .smp without header is loaded as raw data, goes to
// the callback that the caller of the load passes in, and an empty one
// answers No.
//
// What the programs do with an outcome happens at their edge (commands/,
// the window's message boxes, the command line's messages): they hand its
// failure to the installed error reporter and put questions to the
// installed question reporter. Reporters are program-wide and installed once
// (InstallReporters); until then failures are written to standard error
// with the same texts that the built-in window reporters show. The one
// failure that still goes to the reporter from inside the library is the
// sound device's (code 201, playback/waveout.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Error codes.
inline constexpr std::uint16_t kErrOpen = 1;        // cannot open for reading
inline constexpr std::uint16_t kErrNotWave = 2;     // not a RIFF WAVE file
inline constexpr std::uint16_t kErrDeclined = 3;    // load declined by No or Never
inline constexpr std::uint16_t kErrWrite = 4;       // cannot be written
inline constexpr std::uint16_t kErrUnreadable = 5;  // a kind of sample that cannot be decoded
inline constexpr std::uint16_t kErrNotModule = 6;   // no module that a reader takes
inline constexpr std::uint16_t kErrNoModuleLibrary =
    7;  // libxmp, for the other modules, is missing
// Not a file of the sample format it was read as (AIFF, 8SVX ...): the
// reason says which check failed. A WAV keeps its own code 2.
inline constexpr std::uint16_t kErrNotFormat = 8;
inline constexpr std::uint16_t kQuestionNoHeader = 101;  // .smp without header: load anyway?
inline constexpr std::uint16_t kErrDevice = 201;         // wave output refused the format

// The reason given for a sample beyond what a buffer can count (buffer.h's
// kMostSampleBytes).
inline constexpr const char* kReasonTooLarge = "larger than the 2 GiB a sample can hold";
// The reason a save fails when the file its sample is read from was cut
// shorter after the load (a buffer that is a view of its file, buffer.h).
inline constexpr const char* kReasonSourceCut =
    "the file the sample came from was cut short while it was in use";

// Answers to the question: the button identifiers of the question dialog.
inline constexpr std::uint16_t kAnswerYes = 106;
inline constexpr std::uint16_t kAnswerAlways = 103;
inline constexpr std::uint16_t kAnswerNo = 105;
inline constexpr std::uint16_t kAnswerNever = 104;
inline constexpr std::uint16_t kAnswerNone = 2;  // closed without a button

// Reporters tell the kinds apart by `code` alone.
// TXSound is polymorphic only so that a reporter can reach the file name or
// device error number of what it was handed with dynamic_cast.
class TXSound {
public:
    explicit TXSound(std::uint16_t code) : code(code) {}
    virtual ~TXSound() = default;
    TXSound(const TXSound&) = default;
    TXSound& operator=(const TXSound&) = default;
    std::uint16_t code;
};

// `reason` is the system's word for why (strerror's text, "No space left on
// device"), or empty when the failure has none beyond its code.
class TXFile : public TXSound {
public:
    TXFile(std::uint16_t code, std::string fileName, std::string reason = {})
        : TXSound(code), fileName(std::move(fileName)), reason(std::move(reason)) {}
    std::string fileName;
    std::string reason;
};

class TXQuestion : public TXSound {
public:
    TXQuestion(std::uint16_t code, std::string fileName)
        : TXSound(code), fileName(std::move(fileName)) {}
    std::string fileName;
};

class TXMM : public TXSound {
public:
    TXMM(std::uint16_t code, std::uint16_t mmError) : TXSound(code), mmError(mmError) {}
    std::uint16_t mmError;
};

using TQuestionReporter = std::function<std::uint16_t(const TXSound&)>;
using TErrorReporter = std::function<void(const TXSound&)>;

// What one load or save did, for its caller.
struct TSoundOutcome {
    // The failure that ended it (code, file, the system's reason); none when
    // it succeeded.
    std::optional<TXFile> failure;
    // What it changed or dropped of the sample, in words for the user (-v).
    std::vector<std::string> notes;
    // What the file lacks, one sentence each, the sample named ("sample 3 cut
    // to 1200 of 5000 frames: the file ends"); a damaged file still loads.
    std::vector<std::string> damage;

    static TSoundOutcome Failed(const TXFile& failure) {
        TSoundOutcome outcome;
        outcome.failure = failure;
        return outcome;
    }

    bool Ok() const { return !failure.has_value(); }
    explicit operator bool() const { return Ok(); }
    // The failure's code; 0 when there was none.
    std::uint16_t Code() const { return failure ? failure->code : 0; }
};

// The answer remembered for the "no header" question over one run of a
// program (the window's whole run, one command line): after Always or Never
// nobody is asked again, and every later file gets that answer. The program
// keeps one and passes Question() to the loads.
class TRememberedAnswer {
public:
    // `ask` puts the question to the user; empty, nobody can answer and the
    // answer is No.
    explicit TRememberedAnswer(TQuestionReporter ask = {}) : ask(std::move(ask)) {}

    // The remembered Always or Never, else what `ask` answers, which is
    // remembered in turn.
    std::uint16_t Answer(const TXSound& question);
    // The last answer; Yes (106) before the first question.
    std::uint16_t Last() const { return last; }
    // Stands for an answer given before, as if it had been.
    void Remember(std::uint16_t answer) { last = answer; }
    // The question callback a load takes, answered through this object; it
    // must not outlive it.
    TQuestionReporter Question();

private:
    TQuestionReporter ask;
    std::uint16_t last = kAnswerYes;
};

// The window that owns the reporters' message boxes, as an opaque pointer: the
// library never looks at it. The built-in reporters take it for a QWidget*, so
// a window passes itself as static_cast<QWidget*>(this).
using TOwnerWindow = void*;

// Replaces all three settings. An empty reporter installs the built-in one
// registered with SetDefaultReporters (standard error when none was).
void InstallReporters(TOwnerWindow owner, TQuestionReporter question, TErrorReporter error);

// The built-in reporters that an empty argument of InstallReporters stands
// for. The window layer registers its message boxes here; headless programs
// keep the standard-error ones.
void SetDefaultReporters(TQuestionReporter question, TErrorReporter error);

TOwnerWindow OwnerWindow();

// A quiet while at a program's edge: as long as it lasts, failures handed
// to the reporters go to nobody and the question is answered with `answer`
// without asking; the settings in force before it come back when it goes.
// For a second look that the user has been told of already (a plan made
// again to find advice). One at a time, on the thread that reports.
class TQuietReports {
public:
    explicit TQuietReports(std::uint16_t answer = kAnswerNo);
    ~TQuietReports();
    TQuietReports(const TQuietReports&) = delete;
    TQuietReports& operator=(const TQuietReports&) = delete;

private:
    TOwnerWindow owner;
    TQuestionReporter question;
    TErrorReporter error;
    bool installed;
};

// Hands a failure to the installed error reporter (standard error before
// InstallReporters has run).
void ReportError(const TXSound& failure);
// Puts the question to the installed question reporter and returns its answer.
// Before InstallReporters nobody can be asked: the question goes to standard
// error and the answer is No, so nothing is loaded unasked.
std::uint16_t AskQuestion(const TXSound& question);
// Hands an outcome's failure, if it has one, to the installed error reporter.
void ReportOutcome(const TSoundOutcome& outcome);

// The captions of the reporters' boxes: file failures and device failures.
inline constexpr const char* kFileErrorCaption = "Vantrix error";
inline constexpr const char* kDeviceErrorCaption = "MCI-Error";

// The file a failure or question is about; null for a device failure.
const std::string* FileNameOf(const TXSound& failure);

// The texts that the reporters show: empty for codes that show nothing (3,
// 101 and unknown codes).
std::string ErrorCaption(const TXSound& failure);
std::string ErrorMessage(const TXSound& failure);
// The system's reason behind a failure, or empty.
std::string ErrorReason(const TXSound& failure);
// The message with its reason on one line, for a terminal: "Error writing
// file out.wav: No space left on device". Empty where ErrorMessage is.
std::string ErrorLine(const TXSound& failure);
// The two lines of the question for code 101.
std::string QuestionLine1(const TXSound& question);
std::string QuestionLine2();
