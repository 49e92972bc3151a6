// What kestrelle-cli says while it works: the sound library's reporters
// (errors to standard error with the library's texts, the "no header"
// question by the --headerless mode), the -v lines and the progress line.
// One object owns both streams so that a message never lands in the middle
// of the progress line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "options.h"

class TXSound;

// `text` with every control character shown as `?`: file names and header
// texts come from outside, and an escape sequence in one must not reach the
// terminal. Covers C0, DEL and the C1 controls as UTF-8 encodes them.
std::string Printable(const std::string& text);

class TTerminal {
public:
    // `answers` is where the ask mode reads the user's answers from.
    TTerminal(THeaderless headerless, std::istream& answers);

    // The default mode: ask when someone can answer (standard input and
    // standard error are terminals), never otherwise.
    static THeaderless DefaultHeaderless();
    static bool ErrorIsTerminal();

    // Makes this object the program's error and question reporter, and the
    // reporter of playback's block failures. It must outlive the run.
    void Install();

    // Failures reported since Install, code 3 (a declined load) included.
    unsigned Failures() const { return failures; }

    // A line on standard output (-v, info) or standard error (our own notes
    // and the library's error texts), through Printable.
    void Say(const std::string& line);
    void Complain(const std::string& line);

    // A progress line on standard error, for batches of more than a few
    // files and only when standard error is a terminal.
    void StartProgress(unsigned total);
    void Progress(unsigned done, const std::string& lastName);
    void EndProgress();

private:
    std::uint16_t Ask(const TXSound& question);
    void ReportFailure(const TXSound& failure);
    void ClearProgress();
    void DrawProgress();

    THeaderless headerless;
    std::istream& answers;
    unsigned failures = 0;
    bool progressOn = false;     // this batch shows a progress line
    bool progressShown = false;  // the line stands on the screen now
    unsigned progressTotal = 0;
    std::string progressText;
};
