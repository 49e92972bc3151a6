#include "terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/fileio.h"
#include "sound/playback/waveout.h"
#include "sound/sample/errors.h"

namespace {

const std::string kProgram = "kestrelle-cli: ";
// "More than a few": a handful of files finish before anyone looks.
constexpr unsigned kProgressAbove = 5;
constexpr std::size_t kProgressNameWidth = 40;

// The four answers of the window's question, by their first letter or in
// full; "e" is Never because "n" is already No. Enter alone is Yes, the
// button Enter presses in the window.
bool ParseAnswer(std::string text, std::uint16_t& answer) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.empty() || text == "y" || text == "yes")
        answer = kAnswerYes;
    else if (text == "a" || text == "always")
        answer = kAnswerAlways;
    else if (text == "n" || text == "no")
        answer = kAnswerNo;
    else if (text == "e" || text == "never")
        answer = kAnswerNever;
    else
        return false;
    return true;
}

}  // namespace

std::string Printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            shown += '?';  // U+0080..U+009F, CSI among them
            ++i;
        } else {
            shown += byte < 0x20 || byte == 0x7F ? '?' : text[i];
        }
    }
    return shown;
}

int WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return ENOSPC;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

namespace {
bool inputClosed = false;
}  // namespace

void GuardStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDIN_FILENO) inputClosed = true;
        // Read-only: reading gives the end at once, writing fails with
        // EBADF, as it would on the closed descriptor.
        const int standIn = ::open("/dev/null", O_RDONLY);
        if (standIn >= 0 && standIn != fd) {
            ::dup2(standIn, fd);
            ::close(standIn);
        }
    }
}

bool StandardInputWasClosed() { return inputClosed; }

// A write that met a pipe whose reader has gone.
bool ReaderGone(const TXSound& failure) {
    const auto* file = dynamic_cast<const TXFile*>(&failure);
    return file != nullptr && file->code == kErrWrite && file->reason == SystemReason(EPIPE);
}

TTerminal::TTerminal(THeaderless headerless, std::istream& typedAnswers, std::uint16_t rate)
    : headerless(headerless),
      typedAnswers(typedAnswers),
      rate(rate),
      answers([this](const TXSound& question) { return Ask(question); }) {}

THeaderless TTerminal::DefaultHeaderless() {
    return ::isatty(STDIN_FILENO) && ErrorIsTerminal() ? THeaderless::kAsk : THeaderless::kNever;
}

bool TTerminal::ErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

bool TTerminal::OutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

void TTerminal::Install() {
    InstallReporters(
        nullptr, [this](const TXSound& question) { return answers.Answer(question); },
        [this](const TXSound& failure) { ReportFailure(failure); });
    SetBlockFailureReporter([this](const std::string& caption, const std::string& text) {
        ++failures;
        Complain(caption + ": " + text);
    });
}

std::uint16_t TTerminal::Ask(const TXSound& question) {
    // Always and Never are remembered for the run (`answers`), so these two
    // modes are asked at most once; the skipped files are named by the
    // declined-load report that follows for each of them.
    if (headerless == THeaderless::kAlways) return kAnswerAlways;
    if (headerless == THeaderless::kNever) return kAnswerNever;

    ClearProgress();
    for (;;) {
        ToError(kProgram + Printable(QuestionLine1(question)) + " Load it as raw data at " +
                std::to_string(rate) + " Hz? [Y]es, [a]lways, [n]o, n[e]ver: ");
        std::string line;
        if (!std::getline(typedAnswers, line)) {
            // Nobody left to answer: load nothing unasked.
            ToError("no\n");
            return kAnswerNo;
        }
        std::uint16_t answer = kAnswerNo;
        if (ParseAnswer(line, answer)) return answer;
    }
}

void TTerminal::ReportFailure(const TXSound& failure) {
    ++failures;
    if (ReaderGone(failure)) {
        // Nobody reads on: the program ends quietly (Finish).
        readerGone = true;
        return;
    }
    if (failure.code == kErrDeclined) {
        // The library shows nothing for a declined load; a shell user needs
        // to know which file was left out.
        const std::string* name = FileNameOf(failure);
        lastFailure = "skipped " + (name ? *name : std::string()) + ": it has no .SMP header";
        Complain(lastFailure);
        return;
    }
    // The library's text with the system's reason after a colon.
    lastFailure = ErrorLine(failure);
    if (!lastFailure.empty()) Complain(lastFailure);
}

void TTerminal::ToOutput(const std::string& text) {
    if (outputError != 0) return;
    outputError = WriteAll(STDOUT_FILENO, text);
    if (outputError == EPIPE) readerGone = true;
}

void TTerminal::ToError(const std::string& text) {
    if (errorError != 0) return;
    errorError = WriteAll(STDERR_FILENO, text);
}

void TTerminal::Say(const std::string& line) {
    ClearProgress();
    ToOutput(Printable(line) + '\n');
    DrawProgress();
}

void TTerminal::Complain(const std::string& line) {
    ClearProgress();
    ToError(kProgram + Printable(line) + '\n');
    DrawProgress();
}

void TTerminal::SayOnError(const std::string& line) {
    ClearProgress();
    ToError(Printable(line) + '\n');
    DrawProgress();
}

void TTerminal::Print(const std::string& text) { ToOutput(text); }

int TTerminal::Finish(int status) {
    EndProgress();
    if (readerGone) {
        // The run stopped between files, so nothing is half-written: end
        // as a shell tool does, by the signal the ignored SIGPIPE stood for.
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
    }
    if (outputError != 0)
        ToError(kProgram + "error writing standard output: " + SystemReason(outputError) + '\n');
    return OutputBroken() ? kExitFailed : status;
}

void TTerminal::StartProgress(unsigned total) {
    progressOn = total > kProgressAbove && ErrorIsTerminal();
    progressTotal = total;
    progressText.clear();
}

void TTerminal::Progress(unsigned done, const std::string& lastName) {
    if (!progressOn) return;
    std::string name = Printable(lastName);
    if (name.size() > kProgressNameWidth) {
        // Keep the end, where the file name is, and do not cut into a UTF-8
        // sequence.
        std::size_t from = name.size() - (kProgressNameWidth - 3);
        while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
            ++from;
        name = "..." + name.substr(from);
    }
    progressText = kProgram + std::to_string(done) + " of " + std::to_string(progressTotal) +
                   " files done (" + name + ")";
    DrawProgress();
}

void TTerminal::EndProgress() {
    ClearProgress();
    progressOn = false;
}

void TTerminal::ClearProgress() {
    if (!progressShown) return;
    ToError("\r\033[K");
    progressShown = false;
}

void TTerminal::DrawProgress() {
    if (!progressOn || progressText.empty()) return;
    ToError('\r' + progressText + "\033[K");
    progressShown = true;
}
