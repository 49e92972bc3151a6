// The sound library's error model. Every operation that can fail raises one of
// the TXSound family, catches it itself and hands it to the installed
// reporter; callers only ever see an object's `valid` flag.
//
// Reporters are program-wide and installed once (InstallReporters). Until
// then, failures are written to standard error with the same texts that the
// built-in window reporters show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// A quiet while: as long as it lasts, failures are reported to nobody and
// the question is answered with `answer` without asking; the settings in
// force before it come back when it goes. For a look at a file that the
// user has not asked for yet (the window's waveform strip, while a name is
// typed). One at a time, on the thread that reports.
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
