// What kestrelle-cli says while it works: the sound library's reporters
// (errors to standard error with the library's texts and the system's
// reason, the "no header" question by the --headerless mode), the -v lines
// and the progress line. One object owns both streams so that a message
// never lands in the middle of the progress line.
//
// Every write is checked: output that did not arrive (a full disk, a closed
// descriptor, a reader that went away) is remembered, so that the command
// stops and ends with exit status 1 instead of claiming success.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "options.h"
#include "sound/sample/errors.h"

// `text` with every control character shown as `?`: file names and header
// texts come from outside, and an escape sequence in one must not reach the
// terminal. Covers C0, DEL and the C1 controls as UTF-8 encodes them.
std::string Printable(const std::string& text);

// Writes all of `text` to `fd`; 0, or the error number of the write that
// failed.
int WriteAll(int fd, const std::string& text);

// Gives every closed standard descriptor (0, 1, 2) a stand-in that cannot
// be written, so that no file the program opens takes its number (the -v
// lines would land in a destination) and writes to it still fail. Call it
// first thing in main.
void GuardStandardDescriptors();
// True when standard input was closed before GuardStandardDescriptors gave it
// its stand-in: `-` then has nothing to read, which is not an empty sample.
bool StandardInputWasClosed();

class TTerminal {
public:
    // `typedAnswers` is where the ask mode reads the user's answers from;
    // `rate` is the rate a headerless file is loaded at, which the question
    // names.
    TTerminal(THeaderless headerless, std::istream& typedAnswers, std::uint16_t rate);

    // The default mode: ask when someone can answer (standard input and
    // standard error are terminals), never otherwise.
    static THeaderless DefaultHeaderless();
    static bool ErrorIsTerminal();
    static bool OutputIsTerminal();

    // Makes this object the program's error and question reporter, and the
    // reporter of playback's block failures. It must outlive the run.
    void Install();
    // Who answers the "no header" question for the loads of this run: the
    // --headerless mode, or the user, with Always and Never remembered.
    TQuestionReporter Question() { return answers.Question(); }

    // Failures reported since Install, code 3 (a declined load) included.
    unsigned Failures() const { return failures; }
    // The text of the last one, as standard error showed it without the
    // program's name.
    const std::string& LastFailure() const { return lastFailure; }

    // A line on standard output (-v, info), or standard error (our own notes
    // and the library's error texts, prefixed with the program's name),
    // through Printable.
    void Say(const std::string& line);
    void Complain(const std::string& line);
    // A line on standard error without the prefix: -v while the sample
    // itself goes to standard output.
    void SayOnError(const std::string& line);
    // Text as it stands on standard output (help, JSON).
    void Print(const std::string& text);

    // True once a write to standard output or standard error has failed, or
    // the reader of a pipe the sample went to has gone.
    bool OutputBroken() const { return outputError != 0 || errorError != 0 || readerGone; }
    // The exit status for a command that would end with `status`: 1 when a
    // write failed, after a note on standard error when that one still works.
    // When the reader of a pipe went away (`| head`), the program ends here
    // quietly by SIGPIPE, as shell tools do, and the shell sees 141.
    int Finish(int status);

    // A progress line on standard error, for batches of more than a few
    // files and only when standard error is a terminal.
    void StartProgress(unsigned total);
    void Progress(unsigned done, const std::string& lastName);
    void EndProgress();

private:
    std::uint16_t Ask(const TXSound& question);
    void ReportFailure(const TXSound& failure);
    void ToOutput(const std::string& text);
    void ToError(const std::string& text);
    void ClearProgress();
    void DrawProgress();

    THeaderless headerless;
    std::istream& typedAnswers;
    std::uint16_t rate;
    TRememberedAnswer answers;
    unsigned failures = 0;
    std::string lastFailure;
    int outputError = 0;         // errno of the first failed write to standard output
    int errorError = 0;          // the same for standard error
    bool readerGone = false;     // a write met a pipe without a reader (EPIPE)
    bool progressOn = false;     // this batch shows a progress line
    bool progressShown = false;  // the line stands on the screen now
    unsigned progressTotal = 0;
    std::string progressText;
};
