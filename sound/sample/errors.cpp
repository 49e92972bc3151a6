/*
 * Carries failures and the no-header question to the reporters in force, and words the texts they
 * show. Two function-local statics hold the shared state: the current settings, and the built-in
 * reporters that InstallReporters falls back on for an empty argument. ReportError and AskQuestion
 * look at the settings on each call and use standard error while nothing is installed. The texts
 * are chosen by error code; the object's real type is asked only for the file name, the reason or
 * the device error number.
 */
#include "sound/sample/errors.h"

#include <iostream>

#include "platform/waveerrors.h"

namespace {

struct TReporterSettings {
    TOwnerWindow ownerWindow = nullptr;
    TQuestionReporter questionReporter;
    TErrorReporter errorReporter;
    bool installed = false;
};

// Constructed on the first call, so reporters can be installed even while other static objects are
// still being initialised.
TReporterSettings& Settings() {
    static TReporterSettings settings;
    return settings;
}

std::uint16_t StderrQuestionReporter(const TXSound& question) {
    std::cerr << QuestionLine1(question) << ' ' << QuestionLine2() << " No.\n";
    return kAnswerNo;
}

void StderrErrorReporter(const TXSound& failure) {
    const std::string line = ErrorLine(failure);
    // Codes without a message, such as a declined load (3), give an empty line and print nothing.
    if (!line.empty()) std::cerr << ErrorCaption(failure) << ": " << line << '\n';
}

struct TDefaults {
    TQuestionReporter question = StderrQuestionReporter;
    TErrorReporter error = StderrErrorReporter;
};

TDefaults& Defaults() {
    static TDefaults defaults;
    return defaults;
}

std::string WithName(const char* before, const TXSound& failure, const char* after) {
    const std::string* name = FileNameOf(failure);
    return before + (name ? *name : std::string()) + after;
}

}  // namespace

void InstallReporters(TOwnerWindow owner, TQuestionReporter question, TErrorReporter error) {
    TReporterSettings& settings = Settings();
    settings.ownerWindow = owner;
    // The built-in reporter is copied, so a later SetDefaultReporters changes nothing here until
    // InstallReporters runs again.
    settings.questionReporter = question ? std::move(question) : Defaults().question;
    settings.errorReporter = error ? std::move(error) : Defaults().error;
    settings.installed = true;
}

void SetDefaultReporters(TQuestionReporter question, TErrorReporter error) {
    if (question) Defaults().question = std::move(question);
    if (error) Defaults().error = std::move(error);
}

TOwnerWindow OwnerWindow() { return Settings().ownerWindow; }

TQuietReports::TQuietReports(std::uint16_t answer)
    : owner(Settings().ownerWindow),
      question(Settings().questionReporter),
      error(Settings().errorReporter),
      installed(Settings().installed) {
    TReporterSettings& settings = Settings();
    settings.questionReporter = [answer](const TXSound&) { return answer; };
    settings.errorReporter = [](const TXSound&) {};
    // Without the flag, a program that has installed no reporters would still write to standard
    // error, because ReportError and AskQuestion test it before they look at the reporters.
    settings.installed = true;
}

// The flag must come back too: if nothing was installed before, the reporters restored here are
// empty functions, and only a false flag keeps them from being called.
TQuietReports::~TQuietReports() {
    TReporterSettings& settings = Settings();
    settings.ownerWindow = owner;
    settings.questionReporter = std::move(question);
    settings.errorReporter = std::move(error);
    settings.installed = installed;
}

void ReportError(const TXSound& failure) {
    const TReporterSettings& settings = Settings();
    // The fallback is StderrErrorReporter itself, not the one in Defaults: reporters registered
    // with SetDefaultReporters take effect only through InstallReporters.
    if (settings.installed)
        settings.errorReporter(failure);
    else
        StderrErrorReporter(failure);
}

std::uint16_t AskQuestion(const TXSound& question) {
    const TReporterSettings& settings = Settings();
    return settings.installed ? settings.questionReporter(question)
                              : StderrQuestionReporter(question);
}

void ReportOutcome(const TSoundOutcome& outcome) {
    if (outcome.failure) ReportError(*outcome.failure);
}

std::uint16_t TRememberedAnswer::Answer(const TXSound& question) {
    // Only Always and Never end the asking. After a Yes or No the next question is put again, and
    // the initial Yes does not count as an answer either.
    if (last == kAnswerAlways || last == kAnswerNever) return last;
    last = ask ? ask(question) : kAnswerNo;
    return last;
}

TQuestionReporter TRememberedAnswer::Question() {
    return [this](const TXSound& question) { return Answer(question); };
}

const std::string* FileNameOf(const TXSound& failure) {
    if (auto* file = dynamic_cast<const TXFile*>(&failure)) return &file->fileName;
    if (auto* question = dynamic_cast<const TXQuestion*>(&failure)) return &question->fileName;
    return nullptr;
}

std::string ErrorCaption(const TXSound& failure) {
    switch (failure.code) {
        case kErrOpen:
        case kErrNotWave:
        case kErrWrite:
        case kErrUnreadable:
        case kErrNotModule:
        case kErrNoModuleLibrary:
        case kErrNotFormat: return kFileErrorCaption;
        case kErrDevice: return kDeviceErrorCaption;
        default: return {};
    }
}

std::string ErrorMessage(const TXSound& failure) {
    switch (failure.code) {
        case kErrOpen: return WithName("Error opening file ", failure, ".");
        case kErrNotWave: return WithName("", failure, " is not a .WAV file.");
        case kErrWrite: return WithName("Error writing file ", failure, ".");
        case kErrUnreadable:
            return WithName("", failure, " holds a kind of sample that cannot be read.");
        case kErrNotModule: return WithName("", failure, " is not a module that can be read.");
        case kErrNoModuleLibrary:
            return WithName("libxmp is not installed: cannot read ", failure, ".");
        case kErrNotFormat:
            return WithName("", failure, " is not a file of the type it was read as.");
        case kErrDevice: {
            auto* mm = dynamic_cast<const TXMM*>(&failure);
            // A failure with this code that is not a TXMM carries no device error number, so 0 is
            // passed.
            return WaveOutErrorText(mm ? mm->mmError : 0);
        }
        default: return {};
    }
}

std::string ErrorReason(const TXSound& failure) {
    if (auto* file = dynamic_cast<const TXFile*>(&failure)) return file->reason;
    return {};
}

std::string ErrorLine(const TXSound& failure) {
    std::string line = ErrorMessage(failure);
    const std::string reason = ErrorReason(failure);
    // A code without a message stays empty even when a reason is there; StderrErrorReporter relies
    // on that to stay silent.
    if (line.empty() || reason.empty()) return line;
    // The message's closing full stop gives way to the reason.
    if (line.back() == '.') line.pop_back();
    return line + ": " + reason;
}

std::string QuestionLine1(const TXSound& question) {
    return WithName("", question, " has no .SMP header.");
}

std::string QuestionLine2() { return "Load anyway?"; }
